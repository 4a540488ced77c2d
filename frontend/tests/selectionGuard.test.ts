import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installSelectionGuard, isEntryField } from '../src/lib/selectionGuard'

describe('selection guard', () => {
  let uninstall: () => void
  beforeEach(() => {
    document.body.innerHTML = `
      <p id="text">a.png 1.2MB</p>
      <input id="input" value="640" />
      <textarea id="area">多行</textarea>
      <div id="editable" contenteditable="true"><b id="bold">可编辑</b></div>
      <div id="off" contenteditable="false">不可编辑</div>`
    uninstall = installSelectionGuard(document)
  })
  afterEach(() => {
    uninstall()
    ;(document.activeElement as HTMLElement | null)?.blur()
  })

  const el = (id: string) => document.getElementById(id)!
  const selectStart = (target: Element) => {
    const e = new Event('selectstart', { bubbles: true, cancelable: true })
    target.dispatchEvent(e)
    return e.defaultPrevented
  }

  it.each([
    ['plain text', 'text', false],
    ['a single-line entry', 'input', true],
    ['a multi-line entry', 'area', true],
    ['inside an editable area', 'bold', true],
    ['an area marked not editable', 'off', false],
  ])('treats %s as entry field: %s', (_, id, expected) => {
    expect(isEntryField(el(id))).toBe(expected)
  })

  it('treats the text node inside an entry as inside it', () => {
    expect(isEntryField(el('bold').firstChild)).toBe(true)
    expect(isEntryField(el('text').firstChild)).toBe(false)
  })

  it('refuses a selection that starts outside entry fields', () => {
    expect(selectStart(el('text'))).toBe(true)
    expect(selectStart(el('input'))).toBe(false)
    expect(selectStart(el('bold'))).toBe(false)
  })

  it('allows a selection outside while an entry has the focus', () => {
    el('input').focus()
    expect(selectStart(el('text'))).toBe(false)
  })

  it('removes an existing selection when the button is released outside fields', () => {
    const range = document.createRange()
    range.selectNodeContents(el('text'))
    document.getSelection()!.addRange(range)
    el('text').dispatchEvent(new MouseEvent('mouseup', { bubbles: true }))
    expect(document.getSelection()!.rangeCount).toBe(0)
  })

  it('keeps the selection when released inside a field or while a field has the focus', () => {
    const range = document.createRange()
    range.selectNodeContents(el('editable'))
    document.getSelection()!.addRange(range)
    el('bold').dispatchEvent(new MouseEvent('mouseup', { bubbles: true }))
    expect(document.getSelection()!.rangeCount).toBe(1)
    el('area').focus()
    el('text').dispatchEvent(new MouseEvent('mouseup', { bubbles: true }))
    expect(document.getSelection()!.rangeCount).toBe(1)
  })
})
