// Which open dialog layer lies on top: the highest stacking order, the later one on a tie.
export function isTopmostLayer(layer: Element): boolean {
  const layers = [...layer.ownerDocument.querySelectorAll('[data-modal-z]')]
  let top: Element | null = null
  for (const l of layers) {
    if (!top || Number(l.getAttribute('data-modal-z')) >= Number(top.getAttribute('data-modal-z'))) top = l
  }
  return top === layer
}
