// Decisions that go by a file's name alone.

export type FormatClass = 'jpg' | 'png' | 'gif' | 'svg'

/** How many compressions of each class may run at the same time. */
export const FORMAT_LIMITS: Readonly<Record<FormatClass, number>> = { jpg: 2, png: 2, gif: 1, svg: 2 }

/** The text after the last ".", in lower case; a name without "." is all extension. */
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase()
}

export function formatClassOf(name: string): FormatClass {
  const ext = extensionOf(name)
  return ext === 'gif' || ext === 'svg' || ext === 'png' ? ext : 'jpg'
}

const ACCEPTED = /\.(png|jpe?g|svg|gif)$/i

/** Intake looks at the name only, never at the content or the MIME type. */
export function isAcceptedName(name: string): boolean {
  return ACCEPTED.test(name)
}

export function isSvgName(name: string): boolean {
  return /\.svg$/i.test(name)
}
