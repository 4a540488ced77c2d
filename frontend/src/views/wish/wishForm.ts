// The wish dialog's form and its submission. The host counts code points again, so a
// wish of astral characters may pass here and still be refused there.
import { reactive } from 'vue'
import { errorMessage } from '../../lib/errors'
import { showError, showSuccess } from '../../stores/toast'
import { closeWish, submitWish } from '../../stores/wish'

/** Counted in UTF-16 code units, as String.length does. */
export const MIN_WISH_LENGTH = 10
export const THANKS_TEXT = '感谢你的反馈，功能心愿已提交！'
export const FAILED_PREFIX = '提交失败：'

export function createWishForm() {
  const form = reactive({
    wishText: '',
    phoneText: '',
    /** Cleared only by a submission that passes the length check, never by typing. */
    tooShort: false,
    submitting: false,

    async submit(): Promise<void> {
      if (form.submitting) return
      const feature = form.wishText.trim()
      if (feature.length < MIN_WISH_LENGTH) {
        form.tooShort = true
        return
      }
      form.tooShort = false
      form.submitting = true
      try {
        await submitWish(feature, form.phoneText.trim())
        showSuccess(THANKS_TEXT)
        closeWish()
        form.wishText = ''
        form.phoneText = ''
      } catch (e) {
        showError(FAILED_PREFIX + errorMessage(e))
      } finally {
        form.submitting = false
      }
    },
  })
  return form
}
