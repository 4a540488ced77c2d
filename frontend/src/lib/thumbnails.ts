// Small copies of preview handles for the list. A 44 px thumbnail drawn from a full
// photo is resampled on every paint, which makes scrolling a large batch stutter, so
// each handle is drawn once into a small surface. A copy lives exactly as long as the
// handle it was made from.

/** Edge of the small copy: twice the thumbnail, for sharp display on dense screens. */
export const SMALL_PX = 88
/** Copies made at the same time; the newest request goes first, as it is on screen. */
const LIMIT = 2

interface Entry {
  ready: Promise<string>
  small: string
  released: boolean
}

const entries = new Map<string, Entry>()
const waiting: (() => Promise<void>)[] = []
let running = 0

function pump(): void {
  while (running < LIMIT && waiting.length > 0) {
    running++
    waiting
      .pop()!()
      .finally(() => {
        running--
        pump()
      })
  }
}

/** Draws the image behind `url` to fill a small square; "" when a copy gains nothing. */
async function drawSmall(url: string): Promise<string> {
  const image = new Image()
  image.src = url
  await image.decode()
  const w = image.naturalWidth
  const h = image.naturalHeight
  if (!(w > SMALL_PX * 1.5 || h > SMALL_PX * 1.5)) return ''
  const scale = Math.max(SMALL_PX / w, SMALL_PX / h)
  const canvas = document.createElement('canvas')
  canvas.width = SMALL_PX
  canvas.height = SMALL_PX
  const ctx = canvas.getContext('2d')
  if (!ctx) return ''
  ctx.imageSmoothingQuality = 'high'
  ctx.drawImage(image, (SMALL_PX - w * scale) / 2, (SMALL_PX - h * scale) / 2, w * scale, h * scale)
  const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, 'image/png'))
  return blob && blob.size > 0 ? URL.createObjectURL(blob) : ''
}

/** The small copy of a handle, or the handle itself when no copy can be made. */
export function smallPreview(url: string): Promise<string> {
  const known = entries.get(url)
  if (known) return known.ready
  const entry: Entry = { ready: Promise.resolve(url), small: '', released: false }
  entry.ready = new Promise<string>((resolve) => {
    waiting.push(async () => {
      if (entry.released) return resolve(url)
      const small = await drawSmall(url).catch(() => '')
      if (small && entry.released) URL.revokeObjectURL(small)
      else entry.small = small
      resolve(entry.small || url)
    })
    pump()
  })
  entries.set(url, entry)
  return entry.ready
}

/** Releases the small copy made from `url`, now or when it is finished. */
export function releaseSmallPreview(url: string): void {
  const entry = entries.get(url)
  if (!entry) return
  entries.delete(url)
  entry.released = true
  if (entry.small) URL.revokeObjectURL(entry.small)
  entry.small = ''
}
