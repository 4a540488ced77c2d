// The wish store, shared by the top bar's entry and WishModal.
import { reactive } from 'vue'
import { submitWish as submitWishToHost } from '../bridge/app'

export const wish = reactive({
  wishVisible: false,
})

export function openWish(): void {
  wish.wishVisible = true
}

export function closeWish(): void {
  wish.wishVisible = false
}

/** Sends a wish; rejects with the host's failure text. */
export async function submitWish(feature: string, phone: string): Promise<void> {
  await submitWishToHost(feature, phone)
}
