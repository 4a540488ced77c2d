// No text in the window can be selected except inside entry fields.

const ENTRY_SELECTOR = 'input, textarea, [contenteditable]:not([contenteditable="false"])'

export function isEntryField(node: EventTarget | Node | null): boolean {
  const el = node instanceof Element ? node : node instanceof Node ? node.parentElement : null
  return el?.closest(ENTRY_SELECTOR) != null
}

function entryFocused(doc: Document): boolean {
  return isEntryField(doc.activeElement)
}

export function installSelectionGuard(doc: Document = document): () => void {
  const onSelectStart = (e: Event) => {
    if (!isEntryField(e.target) && !entryFocused(doc)) e.preventDefault()
  }
  const onMouseUp = (e: MouseEvent) => {
    if (!isEntryField(e.target) && !entryFocused(doc)) doc.getSelection()?.removeAllRanges()
  }
  doc.addEventListener('selectstart', onSelectStart, true)
  doc.addEventListener('mouseup', onMouseUp, true)
  return () => {
    doc.removeEventListener('selectstart', onSelectStart, true)
    doc.removeEventListener('mouseup', onMouseUp, true)
  }
}
