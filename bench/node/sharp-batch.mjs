// Compresses every .jpg/.jpeg/.png of the IN folders into OUT with sharp, two images in flight,
// like the two engines: JPEG with mozjpeg at quality 70, PNG as a 256-colour palette.
// Usage: node sharp-batch.mjs OUT IN...
import { readdir, mkdir } from 'node:fs/promises';
import { basename, join, extname } from 'node:path';
import sharp from 'sharp';

const [output, ...inputs] = process.argv.slice(2);
await mkdir(output, { recursive: true });
const paths = [];
for (const folder of inputs) {
  for (const name of (await readdir(folder)).sort()) {
    if (/\.(jpe?g|png)$/i.test(name)) paths.push(join(folder, name));
  }
}

async function one(path) {
  const image = sharp(path);
  const encoded = /\.png$/i.test(extname(path))
    ? image.png({ palette: true })
    : image.jpeg({ mozjpeg: true, quality: 70 });
  await encoded.toFile(join(output, basename(path)));
}

let next = 0;
async function lane() {
  while (next < paths.length) await one(paths[next++]);
}
await Promise.all([lane(), lane()]);
