// The drop overlay during a file drag. Nested regions each report enter and leave,
// so a counter keeps the overlay up until the drag has really left the window.

/**
 * WebKitGTK announces a file drag as "text/uri-list" rather than "Files". A link or an image
 * dragged from a web page is a URI list too, but browsers add its markup; it names no local file.
 */
export function carriesFiles(dt: DataTransfer | null | undefined): boolean {
  const types = Array.from(dt?.types ?? [])
  if (types.includes('Files')) return true
  return types.includes('text/uri-list') && !types.includes('text/html') && !types.includes('text/x-moz-url')
}

export class DragTracker {
  private depth = 0

  constructor(private readonly state: { isDragging: boolean }) {}

  get count(): number {
    return this.depth
  }

  enter(e: DragEvent): void {
    if (!carriesFiles(e.dataTransfer)) return
    this.depth++
    if (this.depth === 1) this.state.isDragging = true
  }

  over(e: DragEvent): void {
    if (!carriesFiles(e.dataTransfer)) return
    e.preventDefault()
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy'
  }

  leave(): void {
    this.depth--
    if (this.depth <= 0) this.reset()
  }

  /** The files arrive through the host's drop report; the page must not open them. */
  drop(e: DragEvent): void {
    if (carriesFiles(e.dataTransfer)) e.preventDefault()
    this.reset()
  }

  reset(): void {
    this.depth = 0
    this.state.isDragging = false
  }
}
