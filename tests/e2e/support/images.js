// Real images made in a temp folder with the codecs' own tools: JPEG photos through the
// build's cjpeg (and as PNG through rsvg-convert), a screenshot-like PNG drawn by rsvg-convert,
// the animated GIF fixture and a hand-written SVG icon.
import { execFile } from 'node:child_process'
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { promisify } from 'node:util'

import { PROGRAM, ROOT } from './program.js'

const run = promisify(execFile)
const CJPEG = resolve(dirname(PROGRAM), '../../_deps/mozjpeg/install/bin/cjpeg')

// Smooth light and shade with grain, like a camera's picture; `seed` varies the scene.
function photoPixels(width, height, seed) {
  const header = Buffer.from(`P6\n${width} ${height}\n255\n`)
  const pixels = Buffer.alloc(width * height * 3)
  let noise = seed * 2654435761 >>> 0
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      noise = (noise * 1103515245 + 12345) >>> 0
      const grain = ((noise >>> 16) & 31) - 16
      const i = (y * width + x) * 3
      const u = x / width
      const v = y / height
      pixels[i] = clamp(120 + 100 * Math.sin(6 * u + seed) + grain)
      pixels[i + 1] = clamp(110 + 90 * Math.cos(5 * v + seed * 0.7) + grain)
      pixels[i + 2] = clamp(90 + 80 * Math.sin(4 * (u + v) + seed * 1.3) + grain)
    }
  }
  return Buffer.concat([header, pixels])
}

const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)))

/** A JPEG photo written by cjpeg at a high quality, so that quality 70 makes it smaller. */
export async function writePhoto(path, { width = 640, height = 480, seed = 1, quality = 95 } = {}) {
  const ppm = `${path}.ppm`
  writeFileSync(ppm, photoPixels(width, height, seed))
  await run(CJPEG, ['-quality', String(quality), '-outfile', path, ppm])
  await run('rm', ['-f', ppm])
}

/** A photo as a lossless PNG: the JPEG photo drawn by rsvg-convert, grain and all. */
export async function writePhotoPng(path, { width = 640, height = 480, seed = 1 } = {}) {
  const jpeg = `${path}.jpg`
  await writePhoto(jpeg, { width, height, seed })
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${width}" height="${height}"><image width="${width}" height="${height}" xlink:href="data:image/jpeg;base64,${readFileSync(jpeg).toString('base64')}"/></svg>`
  const source = `${path}.svg`
  writeFileSync(source, svg)
  await run('rsvg-convert', ['-o', path, source])
  await run('rm', ['-f', source, jpeg])
}

/** A window-like picture with flat areas, lines and text, as a screenshot looks. */
export async function writeScreenshot(path, { width = 480, height = 320 } = {}) {
  const rows = Array.from({ length: 8 }, (_, i) =>
    `<rect x="140" y="${60 + i * 30}" width="${300 - i * 20}" height="18" rx="4" fill="${
      i % 2 ? '#e5eaf2' : '#dbeafe'}"/><text x="150" y="${74 + i * 30}" font-size="12" fill="#1e2430">第 ${
      i + 1} 行 settings item ${i}</text>`).join('')
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">
    <rect width="100%" height="100%" fill="#f4f6fa"/>
    <rect width="100%" height="40" fill="#2563eb"/>
    <text x="12" y="26" font-size="16" fill="#ffffff">Screenshot 截图</text>
    <rect x="10" y="50" width="120" height="${height - 60}" fill="#ffffff" stroke="#d7dfea"/>
    <circle cx="70" cy="110" r="30" fill="#16a34a"/>${rows}</svg>`
  const source = `${path}.svg`
  writeFileSync(source, svg)
  await run('rsvg-convert', ['-o', path, source])
  await run('rm', ['-f', source])
}

export function copyAnimatedGif(path) {
  copyFileSync(join(ROOT, 'tests/fixtures/gif/anim_160x120_two_frames.gif'), path)
}

/** An icon with the comments and indentation an editor leaves, which minifying removes. */
export function writeSvgIcon(path) {
  writeFileSync(path, `<?xml version="1.0" encoding="UTF-8"?>
<!-- Icon exported by a drawing program -->
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="48" viewBox="0 0 64 48">
    <!-- the frame -->
    <rect   x="2"   y="2"   width="60"   height="44"   rx="6"   fill="#2563eb"  />
    <!-- the arrow -->
    <path   d="M 32 10   L 44 24   L 36 24   L 36 38   L 28 38   L 28 24   L 20 24   Z"   fill="#ffffff"  />
</svg>
`)
}
