import { describe, expect, it } from 'vitest'
import { carriesFiles, DragTracker } from '../src/intake/dragTracker'

function ev(types: string[]) {
  let prevented = false
  const dataTransfer = { types, dropEffect: 'none' }
  const e = { dataTransfer, preventDefault: () => (prevented = true) } as unknown as DragEvent
  return { e, dataTransfer, prevented: () => prevented }
}

type Step = ['enter' | 'leave' | 'drop', string[]]
const FILES = ['Files']
const URIS = ['text/uri-list']
const TEXT = ['text/plain']

describe('drag display', () => {
  it.each([
    ['Files', FILES, true],
    ['text/uri-list (WebKitGTK)', URIS, true],
    ['plain text', TEXT, false],
    ['a link from a web page', ['text/uri-list', 'text/plain', 'text/html'], false],
    ['an image from a web page', ['text/uri-list', 'text/html', 'image/png'], false],
    ['a link from a page in Firefox', ['text/x-moz-url', 'text/uri-list', 'text/plain'], false],
    ['nothing', [], false],
  ])('a drag of %s carries files: %s', (_, types, expected) => {
    expect(carriesFiles({ types } as unknown as DataTransfer)).toBe(expected)
  })

  it.each<[string, Step[], boolean, number]>([
    ['one enter shows the overlay', [['enter', URIS]], true, 1],
    ['nested regions keep it up', [['enter', FILES], ['enter', FILES], ['leave', FILES]], true, 1],
    ['balanced pairs hide it', [['enter', FILES], ['enter', FILES], ['leave', FILES], ['leave', FILES]], false, 0],
    [
      'in and out several times ends hidden',
      [['enter', URIS], ['leave', URIS], ['enter', URIS], ['enter', URIS], ['leave', URIS], ['leave', URIS]],
      false,
      0,
    ],
    ['a text drag shows nothing', [['enter', TEXT], ['enter', TEXT]], false, 0],
    ['a link drag shows nothing', [['enter', [...URIS, 'text/html']]], false, 0],
    ['extra leaves never go below zero', [['leave', TEXT], ['leave', FILES], ['enter', FILES]], true, 1],
    ['a drop ends the display', [['enter', FILES], ['enter', FILES], ['drop', FILES]], false, 0],
  ])('%s', (_, steps, showing, count) => {
    const state = { isDragging: false }
    const t = new DragTracker(state)
    for (const [kind, types] of steps) {
      const { e } = ev(types)
      if (kind === 'enter') t.enter(e)
      else if (kind === 'leave') t.leave()
      else t.drop(e)
    }
    expect(state.isDragging).toBe(showing)
    expect(t.count).toBe(count)
  })

  it.each([
    ['a file drag is accepted as a copy', URIS, true, 'copy'],
    ['a text drag is left alone', TEXT, false, 'none'],
  ])('dragover: %s', (_, types, prevented, effect) => {
    const t = new DragTracker({ isDragging: false })
    const d = ev(types)
    t.over(d.e)
    expect(d.prevented()).toBe(prevented)
    expect(d.dataTransfer.dropEffect).toBe(effect)
  })

  it('a file drop is kept from the page; a text drop is not', () => {
    const t = new DragTracker({ isDragging: false })
    const files = ev(FILES)
    const text = ev(TEXT)
    t.drop(files.e)
    t.drop(text.e)
    expect([files.prevented(), text.prevented()]).toEqual([true, false])
  })
})
