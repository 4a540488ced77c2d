// Short messages near the top of the window; each leaves by itself after 3.5 s.
import { reactive } from 'vue'

export type ToastType = 'info' | 'error' | 'success'

export interface Toast {
  id: number
  message: string
  type: ToastType
}

export const TOAST_LIFE_MS = 3500

/** Oldest first; the toast host shows them in this order. */
export const toasts = reactive<Toast[]>([])

let lastId = 0

export function showToast(message?: string | null, type: ToastType = 'info'): number {
  const id = ++lastId
  toasts.push({ id, message: message ?? '', type })
  setTimeout(() => {
    const at = toasts.findIndex((t) => t.id === id)
    if (at >= 0) toasts.splice(at, 1)
  }, TOAST_LIFE_MS)
  return id
}

export function showError(message?: string | null): number {
  return showToast(message, 'error')
}

export function showSuccess(message?: string | null): number {
  return showToast(message, 'success')
}
