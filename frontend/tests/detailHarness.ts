// Mounts ImageDetail over a real workspace store whose engine pool the test settles
// by hand, with stage and area sizes that jsdom cannot lay out itself.
import { flushPromises, mount } from '@vue/test-utils'
import { vi } from 'vitest'
import type { ProcessOps, Size } from '../src/bridge/types'
import { DEFAULT_SETTINGS, type Settings } from '../src/lib/settings'
import type { ProcessResult } from '../src/bridge/enginePool'
import { createWorkspace, WORKSPACE_KEY } from '../src/stores/workspace'
import type { EnginePool } from '../src/bridge/enginePool'
import ImageDetail from '../src/views/ImageDetail.vue'

export interface Task {
  file: File
  ops: ProcessOps
  size: Size
  succeed(name: string, bytes: number, size?: Size): Promise<void>
  fail(message: string): Promise<void>
}

export function bytesFile(name: string, bytes: number, type = 'image/jpeg'): File {
  return new File([new Uint8Array(bytes)], name, { type })
}

/** Sizes that getBoundingClientRect reports, by test id of the element. */
export function layoutSizes(sizes: Record<string, [number, number]>) {
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const id = this.getAttribute('data-testid') ?? ''
    const [width, height] = sizes[id] ?? [0, 0]
    return { x: 0, y: 0, left: 0, top: 0, right: width, bottom: height, width, height, toJSON() {} } as DOMRect
  })
}

export async function openDetail(
  options: { name?: string; bytes?: number; size?: Size; settings?: Partial<Settings> } = {},
) {
  const tasks: Task[] = []
  const pool: EnginePool = {
    initPool: vi.fn(() => Promise.resolve()),
    allReady: vi.fn(() => Promise.resolve(true)),
    processImage: vi.fn(
      (file, ops, size) =>
        new Promise<ProcessResult>((resolve, reject) => {
          tasks.push({
            file: file as File,
            ops,
            size,
            async succeed(name, bytes, out = { width: 0, height: 0 }) {
              const blob = bytesFile(name, bytes)
              resolve({ file: blob, filename: name, mimeType: blob.type, scaled: false, ...out })
              await flushPromises()
            },
            async fail(message) {
              reject(new Error(message))
              await flushPromises()
            },
          })
        }),
    ),
  }
  let next = 0
  const previews = { create: vi.fn(() => `blob:preview-${++next}`), release: vi.fn() }
  const size = options.size ?? { width: 1000, height: 800 }
  const settings = { current: { ...DEFAULT_SETTINGS, ...options.settings }, ready: () => Promise.resolve() }
  const ws = createWorkspace({ pool, previews, thumbnail: () => Promise.resolve(size), settings })
  ws.addFiles([bytesFile(options.name ?? 'photo.jpg', options.bytes ?? 2000)])
  await flushPromises()
  const item = ws.images[0]
  ws.openDetail(item)
  const view = mount(ImageDetail, {
    attachTo: document.body,
    global: { provide: { [WORKSPACE_KEY as symbol]: ws } },
  })
  await flushPromises()
  return { ws, item, view, tasks }
}

export function pointer(type: string, x: number, y: number, extra: PointerEventInit = {}): PointerEvent {
  return new PointerEvent(type, {
    bubbles: true,
    cancelable: true,
    clientX: x,
    clientY: y,
    button: 0,
    buttons: type === 'pointerup' ? 0 : 1,
    pointerId: 1,
    pointerType: 'mouse',
    ...extra,
  })
}

export function press(key: string, target: EventTarget = window) {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
}
