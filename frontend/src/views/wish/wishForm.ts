// The wish dialog's form and its submission. The host counts code points again, so a
// wish of astral characters may pass here and still be refused there.
import { reactive } from 'vue'
import { t } from '../../i18n'
import { errorMessage } from '../../lib/errors'
import { showError, showSuccess } from '../../stores/toast'
import { closeWish, submitWish } from '../../stores/wish'

/** Counted in UTF-16 code units, as String.length does. */
export const MIN_WISH_LENGTH = 10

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
        showSuccess(t('wish.thanks'))
        closeWish()
        form.wishText = ''
        form.phoneText = ''
      } catch (e) {
        showError(t('wish.failed', { message: errorMessage(e) }))
      } finally {
        form.submitting = false
      }
    },
  })
  return form
}
