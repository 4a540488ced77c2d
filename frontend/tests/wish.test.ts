import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toasts } from '../src/stores/toast'
import { closeWish, openWish, wish } from '../src/stores/wish'
import WishModal from '../src/views/WishModal.vue'
import { createWishForm } from '../src/views/wish/wishForm'
import { installFakeHost, type FakeHost, type HostMethod } from './fakeHost'

const TOO_SHORT = '请至少输入10个字描述你的需求'

beforeEach(() => {
  closeWish()
  toasts.splice(0)
})

afterEach(() => {
  delete window.webkit
  toasts.splice(0)
  document.body.innerHTML = ''
})

function setup(submit: HostMethod = () => null): { host: FakeHost; modal: VueWrapper } {
  const host = installFakeHost({ SubmitWish: submit })
  const modal = mount(WishModal, { attachTo: document.body })
  openWish()
  return { host, modal }
}

const layer = (m: VueWrapper) => m.find('.wish-layer')
const feature = (m: VueWrapper) => m.get<HTMLTextAreaElement>('textarea#wish-feature')
const phone = (m: VueWrapper) => m.get<HTMLInputElement>('input#wish-phone')
const submitButton = (m: VueWrapper) => m.get('button.submit')
const sent = (h: FakeHost) => h.calls.filter((c) => c.method === 'SubmitWish').map((c) => c.args)
const shownToasts = () => toasts.map((t) => [t.type, t.message])

async function fillAndSubmit(m: VueWrapper, wishText: string, phoneText = '') {
  await m.vm.$nextTick()
  await feature(m).setValue(wishText)
  await phone(m).setValue(phoneText)
  await submitButton(m).trigger('click')
  await flushPromises()
}

describe('wish dialog', () => {
  it('is a labelled modal dialog with its texts, shown only when opened', async () => {
    installFakeHost({})
    const modal = mount(WishModal, { attachTo: document.body })
    expect(layer(modal).exists()).toBe(false)
    openWish()
    await flushPromises()
    const dialog = modal.get('.wish-layer [role="dialog"]')
    expect(dialog.attributes('aria-modal')).toBe('true')
    expect(modal.get(`#${dialog.attributes('aria-labelledby')}`).text()).toBe('您的需求，我们优先开发')
    expect(modal.find('button[aria-label="关闭心愿单"]').exists()).toBe(true)
    expect(feature(modal).attributes('placeholder')).toBe('请输入你期望的功能（例：增加OFD转PDF、发票查验）')
    expect(feature(modal).attributes('rows')).toBe('3')
    expect(phone(modal).attributes('placeholder')).toBe('请输入你的联系电话（选填）')
    expect(phone(modal).attributes('maxlength')).toBe('11')
    expect(modal.text()).not.toContain(TOO_SHORT)
    expect(modal.findAll('button').map((b) => b.text())).toEqual(['×', '取消', '提交心愿'])
    expect(modal.get('label[for="wish-feature"]').text()).toBe('*期望功能')
    expect(modal.get('label[for="wish-phone"]').text()).toBe('联系电话')
    modal.unmount()
  })

  // Ten is counted in UTF-16 code units after trimming white space; the host counts again.
  it.each<[string, string, string | null]>([
    ['nine Chinese characters with blanks around', '  一二三四五六七八九  ', null],
    ['nine with ideographic spaces and line breaks around', '\u3000\n一二三四五六七八九\t\u3000', null],
    ['only blanks', ' \u3000\n\t          ', null],
    ['nothing', '', null],
    ['four astral characters and one other (nine units)', '😀😀😀😀a', null],
    ['ten Chinese characters', '一二三四五六七八九十', '一二三四五六七八九十'],
    ['ten Chinese characters with blanks around', ' \t一二三四五六七八九十\n\u3000', '一二三四五六七八九十'],
    ['five astral characters (ten units)', '𠀀𠀁𠀂😀😁', '𠀀𠀁𠀂😀😁'],
    ['nine characters and an inner blank', '一二三四 五六七八九', '一二三四 五六七八九'],
    ['ten ASCII letters', 'abcdefghij', 'abcdefghij'],
  ])('with %s', async (_, input, expected) => {
    const { host, modal } = setup()
    await fillAndSubmit(modal, input)
    if (expected === null) {
      expect(sent(host)).toEqual([])
      expect(modal.get('.too-short').text()).toBe(TOO_SHORT)
      expect(layer(modal).exists()).toBe(true)
      expect(toasts).toHaveLength(0)
    } else {
      expect(sent(host)).toEqual([[expected, '']])
      expect(modal.find('.too-short').exists()).toBe(false)
    }
    modal.unmount()
  })

  it('keeps the too-short line while typing and clears it with a submission that passes', async () => {
    const { host, modal } = setup()
    await fillAndSubmit(modal, '太短了')
    await feature(modal).setValue('太短了，再多写一些内容')
    expect(modal.find('.too-short').exists()).toBe(true)
    await submitButton(modal).trigger('click')
    await flushPromises()
    expect(sent(host)).toHaveLength(1)
    openWish()
    await flushPromises()
    expect(modal.find('.too-short').exists()).toBe(false)
    modal.unmount()
  })

  it('starts no second submission while one is under way', async () => {
    let answer!: (v: null) => void
    const host = installFakeHost({ SubmitWish: () => new Promise((resolve) => (answer = resolve)) })
    const form = createWishForm()
    form.wishText = '希望支持批量转换为WebP格式'
    const first = form.submit()
    await form.submit()
    await flushPromises()
    expect(sent(host)).toHaveLength(1)
    expect(form.submitting).toBe(true)
    answer(null)
    await first
    expect(form.submitting).toBe(false)
  })

  it.each([
    ['no phone', '', ''],
    ['a phone of blanks', '   ', ''],
    ['a phone with blanks around', ' 1380013800 ', '1380013800'],
    ['an eleven-digit phone', '13800138000', '13800138000'],
  ])('sends %s as the host expects it', async (_, phoneText, expected) => {
    const { host, modal } = setup()
    await fillAndSubmit(modal, '希望支持批量转换为WebP格式', phoneText)
    expect(sent(host)).toEqual([['希望支持批量转换为WebP格式', expected]])
    modal.unmount()
  })

  it('thanks the user, closes and empties the fields after a successful submission', async () => {
    const { modal } = setup()
    await fillAndSubmit(modal, '希望支持批量转换为WebP格式', '13800138000')
    expect(shownToasts()).toEqual([['success', '感谢你的反馈，功能心愿已提交！']])
    expect(wish.wishVisible).toBe(false)
    expect(layer(modal).exists()).toBe(false)
    openWish()
    await flushPromises()
    expect(feature(modal).element.value).toBe('')
    expect(phone(modal).element.value).toBe('')
    modal.unmount()
  })

  it.each([
    ['the host refusing by code points', '期望功能至少需要10个字', '提交失败：期望功能至少需要10个字'],
    ['a service reason', '请求过于频繁', '提交失败：请求过于频繁'],
    ['a failure without text', '', '提交失败：'],
  ])('shows %s as an error toast and keeps the dialog with its content', async (_, error, toast) => {
    const { host, modal } = setup(() => {
      throw new Error(error)
    })
    await fillAndSubmit(modal, '😀😀😀😀😀', ' 139 ')
    expect(sent(host)).toEqual([['😀😀😀😀😀', '139']])
    expect(shownToasts()).toEqual([['error', toast]])
    expect(layer(modal).exists()).toBe(true)
    expect(feature(modal).element.value).toBe('😀😀😀😀😀')
    expect(phone(modal).element.value).toBe(' 139 ')
    expect(submitButton(modal).text()).toBe('提交心愿')
    expect(submitButton(modal).attributes('disabled')).toBeUndefined()
    modal.unmount()
  })

  it('sends one wish at a time and shows that it is submitting', async () => {
    let answer!: (v: null) => void
    const { host, modal } = setup(() => new Promise((resolve) => (answer = resolve)))
    await fillAndSubmit(modal, '希望支持批量转换为WebP格式')
    expect(submitButton(modal).text()).toBe('提交中...')
    expect(submitButton(modal).attributes('disabled')).toBeDefined()
    await submitButton(modal).trigger('click')
    await flushPromises()
    expect(sent(host)).toHaveLength(1)

    answer(null)
    await flushPromises()
    expect(shownToasts()).toEqual([['success', '感谢你的反馈，功能心愿已提交！']])
    openWish()
    await flushPromises()
    expect(submitButton(modal).text()).toBe('提交心愿')
    expect(submitButton(modal).attributes('disabled')).toBeUndefined()
    modal.unmount()
  })

  it('lets a submission closed midway finish with its toast', async () => {
    let refuse!: (e: Error) => void
    const { modal } = setup(() => new Promise((_, reject) => (refuse = reject)))
    await fillAndSubmit(modal, '希望支持批量转换为WebP格式')
    await modal.get('button.cancel').trigger('click')
    expect(layer(modal).exists()).toBe(false)
    refuse(new Error('网络请求失败'))
    await flushPromises()
    expect(shownToasts()).toEqual([['error', '提交失败：网络请求失败']])
    openWish()
    await flushPromises()
    expect(feature(modal).element.value).toBe('希望支持批量转换为WebP格式')
    modal.unmount()
  })

  it.each<[string, (m: VueWrapper) => Promise<unknown>]>([
    ['取消', (m) => m.get('button.cancel').trigger('click')],
    ['the close button', (m) => m.get('button[aria-label="关闭心愿单"]').trigger('click')],
    ['a click on the dimmed layer', async (m) => {
      await layer(m).trigger('mousedown')
      await layer(m).trigger('click')
    }],
  ])('closes with %s and shows the same fields when opened again', async (_, act) => {
    const { host, modal } = setup()
    await fillAndSubmit(modal, '短', '138')
    await act(modal)
    expect(layer(modal).exists()).toBe(false)
    openWish()
    await flushPromises()
    expect(feature(modal).element.value).toBe('短')
    expect(phone(modal).element.value).toBe('138')
    expect(modal.get('.too-short').text()).toBe(TOO_SHORT)
    expect(sent(host)).toEqual([])
    modal.unmount()
  })

  it.each<[string, (m: VueWrapper) => Promise<unknown>]>([
    ['a click inside the panel', async (m) => {
      await m.get('.panel').trigger('mousedown')
      await m.get('.panel').trigger('click')
    }],
    ['a press in the text box released on the layer', async (m) => {
      await feature(m).trigger('mousedown')
      await layer(m).trigger('click')
    }],
  ])('stays open after %s', async (_, act) => {
    const { modal } = setup()
    await flushPromises()
    await act(modal)
    expect(layer(modal).exists()).toBe(true)
    modal.unmount()
  })
})

describe('wish entry in the root view', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('opens the wish dialog from the top bar', async () => {
    installFakeHost({
      WindowIsMaximised: () => false,
      InitEnginePool: () => null,
      EnginesReady: () => true,
      CheckAppUpdate: () => ({ hasUpdate: false }),
    })
    const { default: App } = await import('../src/views/App.vue')
    const root = mount(App, { attachTo: document.body })
    await flushPromises()
    expect(root.find('.wish-layer').exists()).toBe(false)
    await root.get('header.topbar button.wish').trigger('click')
    expect(root.get('.wish-layer').text()).toContain('您的需求，我们优先开发')
    root.unmount()
  })
})
