import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

type Events = typeof import('../src/bridge/events')
type Drops = typeof import('../src/bridge/fileDrop')

let events: Events
let drops: Drops

beforeEach(async () => {
  vi.resetModules()
  events = await import('../src/bridge/events')
  drops = await import('../src/bridge/fileDrop')
  events.installHostEvents()
})

afterEach(() => {
  delete window.__host
  delete window.__lastFileDrop
})

describe('host events', () => {
  it('installs window.__host.emit', () => {
    expect(typeof window.__host?.emit).toBe('function')
  })

  it('calls every handler of the name with the parsed payload, and only those', () => {
    const a = vi.fn()
    const b = vi.fn()
    const other = vi.fn()
    events.eventsOn('app:update:progress', a)
    events.eventsOn('app:update:progress', b)
    events.eventsOn('app:update:failed', other)
    window.__host!.emit('app:update:progress', JSON.stringify({ percentage: 42, message: '下载中' }))
    expect(a).toHaveBeenCalledWith({ percentage: 42, message: '下载中' })
    expect(b).toHaveBeenCalledWith({ percentage: 42, message: '下载中' })
    expect(other).not.toHaveBeenCalled()
  })

  it('stops calling a handler once it is unsubscribed, leaving the others', () => {
    const a = vi.fn()
    const b = vi.fn()
    const offA = events.eventsOn('e', a)
    events.eventsOn('e', b)
    offA()
    offA() // a second removal changes nothing
    window.__host!.emit('e', '1')
    expect(a).not.toHaveBeenCalled()
    expect(b).toHaveBeenCalledWith(1)
  })

  it('removes only the one registration when the same handler was added twice', () => {
    const h = vi.fn()
    const off = events.eventsOn('e', h)
    events.eventsOn('e', h)
    off()
    window.__host!.emit('e', '"x"')
    expect(h).toHaveBeenCalledTimes(1)
  })

  it('drops an event nobody listens to instead of keeping it for later handlers', () => {
    window.__host!.emit('app:update:failed', JSON.stringify({ message: '早到' }))
    const late = vi.fn()
    events.eventsOn('app:update:failed', late)
    expect(late).not.toHaveBeenCalled()
    window.__host!.emit('app:update:failed', JSON.stringify({ message: '晚到' }))
    expect(late).toHaveBeenCalledTimes(1)
    expect(late).toHaveBeenCalledWith({ message: '晚到' })
  })

  it('lets a handler unsubscribe during emit without skipping the next one', () => {
    const calls: string[] = []
    const off = events.eventsOn('e', () => {
      calls.push('first')
      off()
    })
    events.eventsOn('e', () => calls.push('second'))
    window.__host!.emit('e', 'null')
    window.__host!.emit('e', 'null')
    expect(calls).toEqual(['first', 'second', 'second'])
  })

  it('keeps calling the other handlers when one throws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const after = vi.fn()
    events.eventsOn('e', () => {
      throw new Error('boom')
    })
    events.eventsOn('e', after)
    window.__host!.emit('e', '{}')
    expect(after).toHaveBeenCalledWith({})
  })

  it.each([
    ['an empty payload text', '', null],
    ['no payload', undefined, null],
    ['an object payload', { a: 1 }, { a: 1 }],
  ])('hands handlers %s as given', (_, payload, expected) => {
    const h = vi.fn()
    events.eventsOn('e', h)
    window.__host!.emit('e', payload)
    expect(h).toHaveBeenCalledWith(expected)
  })

  it('does not call handlers with a payload that is not JSON', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const h = vi.fn()
    events.eventsOn('e', h)
    window.__host!.emit('e', '{broken')
    expect(h).not.toHaveBeenCalled()
  })
})

describe('file drops', () => {
  const drop = { x: 120, y: 48, paths: ['/home/u/图片/a.png', '/home/u/相册'] }

  it('hands every drop with x, y and the paths in order to the subscriber', () => {
    const h = vi.fn()
    drops.onFileDrop(h)
    window.__host!.emit(drops.FILE_DROP_EVENT, JSON.stringify(drop))
    expect(h).toHaveBeenCalledWith(drop)
  })

  it('returns the operation that removes the subscriber', () => {
    const h = vi.fn()
    const off = drops.onFileDrop(h)
    off()
    window.__host!.emit(drops.FILE_DROP_EVENT, JSON.stringify(drop))
    expect(h).not.toHaveBeenCalled()
  })

  it('records the last drop on window.__lastFileDrop whether or not intake listens', () => {
    drops.installDropReport()
    window.__host!.emit(drops.FILE_DROP_EVENT, JSON.stringify(drop))
    expect(window.__lastFileDrop).toEqual(drop)
    const second = { x: 1, y: 2, paths: ['/tmp/b.gif'] }
    window.__host!.emit(drops.FILE_DROP_EVENT, JSON.stringify(second))
    expect(window.__lastFileDrop).toEqual(second)
  })

  it.each([
    ['fractional positions', { x: 10.6, y: 3.2, paths: ['/a'] }, { x: 11, y: 3, paths: ['/a'] }],
    ['missing paths', { x: 1, y: 1 }, { x: 1, y: 1, paths: [] }],
    ['missing positions', { paths: ['/a'] }, { x: 0, y: 0, paths: ['/a'] }],
  ])('normalises a report with %s', (_, payload, expected) => {
    const h = vi.fn()
    drops.onFileDrop(h)
    window.__host!.emit(drops.FILE_DROP_EVENT, JSON.stringify(payload))
    expect(h).toHaveBeenCalledWith(expected)
  })
})
