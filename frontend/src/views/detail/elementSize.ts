// The current size of an element, kept up to date while it is mounted.
import { onBeforeUnmount, onMounted, reactive, type Ref } from 'vue'

export function useElementSize(target: Ref<HTMLElement | null>) {
  const size = reactive({ width: 0, height: 0 })
  let observer: ResizeObserver | undefined

  function measure() {
    const r = target.value?.getBoundingClientRect()
    size.width = r?.width ?? 0
    size.height = r?.height ?? 0
  }

  onMounted(() => {
    measure()
    if (typeof ResizeObserver !== 'undefined' && target.value) {
      observer = new ResizeObserver(measure)
      observer.observe(target.value)
    }
  })
  onBeforeUnmount(() => observer?.disconnect())

  return { size, measure }
}
