import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installDragRegion, startsWindowMove } from '../src/bridge/dragRegion'

// A top bar like the real one: drag region with excluded controls inside.
function buildBar() {
  document.body.innerHTML = `
    <header id="bar" data-drag-region>
      <span id="title">沐禾图片压缩</span>
      <button id="link" data-no-drag><span id="link-text">更多服务 &gt;</span></button>
      <div id="card" data-no-drag><img id="qr" /></div>
    </header>
    <main id="body"><p id="text">内容</p></main>`
  return (id: string) => document.getElementById(id)!
}

function press(el: Element, x: number, y: number, button = 0) {
  el.dispatchEvent(
    new MouseEvent('mousedown', { bubbles: true, button, buttons: 1 << button, clientX: x, clientY: y }),
  )
}
function move(el: Element, x: number, y: number, buttons = 1) {
  el.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, buttons, clientX: x, clientY: y }))
}
function release(el: Element) {
  el.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, buttons: 0 }))
}

describe('startsWindowMove', () => {
  it.each([
    ['the bar itself', 'bar', true],
    ['text inside the bar', 'title', true],
    ['an excluded button', 'link', false],
    ['a child of an excluded button', 'link-text', false],
    ['an image inside an excluded card', 'qr', false],
    ['the body outside the bar', 'text', false],
  ])('on %s: %s', (_, id, expected) => {
    const el = buildBar()
    expect(startsWindowMove(el(id))).toBe(expected)
  })

  it('refuses targets that are not elements', () => {
    expect(startsWindowMove(null)).toBe(false)
    expect(startsWindowMove(window)).toBe(false)
  })
})

describe('drag region', () => {
  let startMove: ReturnType<typeof vi.fn<() => Promise<unknown>>>
  let uninstall: () => void
  let el: (id: string) => HTMLElement

  beforeEach(() => {
    el = buildBar()
    startMove = vi.fn(() => Promise.resolve(null))
    uninstall = installDragRegion(document, startMove)
  })
  afterEach(() => uninstall())

  it('starts the move once after the pointer travels 4 px with the button held', () => {
    press(el('title'), 100, 10)
    move(el('title'), 102, 10)
    move(el('title'), 103, 11) // about 3.2 px
    expect(startMove).not.toHaveBeenCalled()
    move(el('title'), 104, 10)
    expect(startMove).toHaveBeenCalledTimes(1)
    move(el('title'), 140, 30)
    move(el('body'), 200, 300)
    expect(startMove).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['horizontal', 4, 0],
    ['vertical', 0, -4],
    ['diagonal', 3, 3],
  ])('counts %s travel', (_, dx, dy) => {
    press(el('bar'), 50, 20)
    move(el('bar'), 50 + dx, 20 + dy)
    expect(startMove).toHaveBeenCalledTimes(1)
  })

  it('leaves a click and a double-click to the page', () => {
    for (let i = 0; i < 2; i++) {
      press(el('title'), 100, 10)
      move(el('title'), 101, 11)
      release(el('title'))
    }
    el('title').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
    expect(startMove).not.toHaveBeenCalled()
  })

  it.each([
    ['an excluded button', 'link'],
    ['inside an excluded element', 'qr'],
    ['outside the drag region', 'text'],
  ])('never moves from a press on %s', (_, id) => {
    press(el(id), 10, 10)
    move(el(id), 60, 60)
    expect(startMove).not.toHaveBeenCalled()
  })

  it('ignores presses of the other buttons', () => {
    press(el('bar'), 10, 10, 2)
    move(el('bar'), 60, 60, 2)
    press(el('bar'), 10, 10, 1)
    move(el('bar'), 60, 60, 4)
    expect(startMove).not.toHaveBeenCalled()
  })

  it('forgets the press when the button is no longer held', () => {
    press(el('bar'), 10, 10)
    move(el('bar'), 60, 60, 0)
    move(el('bar'), 70, 70, 1)
    expect(startMove).not.toHaveBeenCalled()
  })

  it('forgets the press on release', () => {
    press(el('bar'), 10, 10)
    release(el('bar'))
    move(el('bar'), 60, 60)
    expect(startMove).not.toHaveBeenCalled()
  })

  it('starts again for a new press', () => {
    press(el('bar'), 10, 10)
    move(el('bar'), 20, 10)
    release(el('bar'))
    press(el('bar'), 10, 10)
    move(el('bar'), 20, 10)
    expect(startMove).toHaveBeenCalledTimes(2)
  })

  it('stops once the drag-region mark is gone (maximised window)', () => {
    el('bar').removeAttribute('data-drag-region')
    press(el('title'), 10, 10)
    move(el('title'), 60, 10)
    expect(startMove).not.toHaveBeenCalled()
  })

  it('swallows a failing move request', async () => {
    startMove.mockImplementation(() => Promise.reject(new Error('no window')))
    press(el('bar'), 10, 10)
    expect(() => move(el('bar'), 30, 10)).not.toThrow()
    await Promise.resolve()
    expect(startMove).toHaveBeenCalledTimes(1)
  })

  it('does nothing after it is uninstalled', () => {
    uninstall()
    press(el('bar'), 10, 10)
    move(el('bar'), 60, 60)
    expect(startMove).not.toHaveBeenCalled()
  })
})
