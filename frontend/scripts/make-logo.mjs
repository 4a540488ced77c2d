// Draws the 200 × 200 program logo (src/assets/logo.png): a blue tile with a white
// picture frame, hills and a sun. Run with `node scripts/make-logo.mjs`.
import { writeFileSync } from 'node:fs'
import { deflateSync } from 'node:zlib'

const SIZE = 200
const SAMPLES = 4

function inRoundRect(x, y, left, top, right, bottom, r) {
  if (x < left || x > right || y < top || y > bottom) return false
  const cx = Math.min(Math.max(x, left + r), right - r)
  const cy = Math.min(Math.max(y, top + r), bottom - r)
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
}

function inPolygon(x, y, pts) {
  let inside = false
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [xi, yi] = pts[i]
    const [xj, yj] = pts[j]
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside
  }
  return inside
}

const hills = [
  [52, 150], [86, 100], [106, 124], [124, 104], [150, 150],
]

// Returns [r, g, b, a] in 0..1 for one sample point.
function sample(x, y) {
  if (!inRoundRect(x, y, 0, 0, SIZE, SIZE, 44)) return [0, 0, 0, 0]
  const t = y / SIZE
  const blue = [0x25 + (0x1e - 0x25) * t, 0x63 + (0x40 - 0x63) * t, 0xeb + (0xaf - 0xeb) * t].map(
    (v) => v / 255,
  )
  const frame =
    inRoundRect(x, y, 40, 46, 160, 154, 18) && !inRoundRect(x, y, 52, 58, 148, 142, 8)
  const inner = inRoundRect(x, y, 52, 58, 148, 142, 8)
  const sun = (x - 122) ** 2 + (y - 82) ** 2 <= 11 ** 2
  const hill = inner && inPolygon(x, y, hills)
  if (frame || sun || hill) return [1, 1, 1, 1]
  return [...blue, 1]
}

const raw = Buffer.alloc(SIZE * (SIZE * 4 + 1))
for (let py = 0; py < SIZE; py++) {
  raw[py * (SIZE * 4 + 1)] = 0
  for (let px = 0; px < SIZE; px++) {
    let r = 0, g = 0, b = 0, a = 0
    for (let sy = 0; sy < SAMPLES; sy++) {
      for (let sx = 0; sx < SAMPLES; sx++) {
        const [cr, cg, cb, ca] = sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
        r += cr * ca; g += cg * ca; b += cb * ca; a += ca
      }
    }
    const o = py * (SIZE * 4 + 1) + 1 + px * 4
    const n = SAMPLES * SAMPLES
    raw[o] = a ? Math.round((r / a) * 255) : 0
    raw[o + 1] = a ? Math.round((g / a) * 255) : 0
    raw[o + 2] = a ? Math.round((b / a) * 255) : 0
    raw[o + 3] = Math.round((a / n) * 255)
  }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})
function crc32(buf) {
  let c = 0xffffffff
  for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}
function chunk(type, data) {
  const len = Buffer.alloc(4)
  len.writeUInt32BE(data.length)
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([len, body, crc])
}

const ihdr = Buffer.alloc(13)
ihdr.writeUInt32BE(SIZE, 0)
ihdr.writeUInt32BE(SIZE, 4)
ihdr[8] = 8 // bit depth
ihdr[9] = 6 // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', ihdr),
  chunk('IDAT', deflateSync(raw, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
])
writeFileSync(new URL('../src/assets/logo.png', import.meta.url), png)
console.log(`logo.png: ${png.length} bytes`)
