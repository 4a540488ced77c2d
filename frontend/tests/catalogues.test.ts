// The two catalogues hold the same texts, and no text of the views lives outside them: a Chinese
// character in code (not in a comment) of a .ts or .vue file under src/ outside src/i18n/ fails.
import { readdirSync, readFileSync } from 'node:fs'
import { join, relative, resolve } from 'node:path'
import ts from 'typescript'
import { parse as parseSfc } from 'vue/compiler-sfc'
import { afterEach, describe, expect, it } from 'vitest'
import { setLanguage, t } from '../src/i18n'
import en from '../src/i18n/en'
import zh from '../src/i18n/zh'

const CHINESE = /[\p{Script=Han}\u3000-\u303f\uff00-\uffef]/u
const src = resolve(__dirname, '../src')

type Tree = { [key: string]: string | Tree }

/** Every key as a dotted path, with its text. */
function flatten(tree: Tree, prefix = ''): [string, string][] {
  return Object.entries(tree).flatMap(([k, v]) => (typeof v === 'string' ? [[prefix + k, v]] : flatten(v, `${prefix}${k}.`)))
}

const placeholders = (text: string) => [...new Set(text.match(/\{\w+\}/g) ?? [])].sort()

/** The texts of code in TypeScript source: literals and names, never comments. */
function codeTextsOfScript(code: string): string[] {
  const file = ts.createSourceFile('x.ts', code, ts.ScriptTarget.Latest, false, ts.ScriptKind.TS)
  const out: string[] = []
  const visit = (node: ts.Node) => {
    if (ts.isStringLiteralLike(node) || ts.isTemplateLiteralToken(node) || ts.isIdentifier(node) || ts.isRegularExpressionLiteral(node)) {
      out.push(node.text)
    }
    ts.forEachChild(node, visit)
  }
  visit(file)
  return out
}

interface TemplateNode {
  type: number
  content?: unknown
  value?: { content: string }
  exp?: { loc: { source: string } }
  children?: TemplateNode[]
  props?: TemplateNode[]
  loc: { source: string }
}

/** Texts, attribute values and expressions of a template; its comments are left out. */
function codeTextsOfTemplate(node: TemplateNode): string[] {
  const TEXT = 2
  const INTERPOLATION = 5
  const ATTRIBUTE = 6
  const DIRECTIVE = 7
  const own: string[] = []
  if (node.type === TEXT && typeof node.content === 'string') own.push(node.content)
  if (node.type === INTERPOLATION) own.push(...codeTextsOfScript(node.loc.source.slice(2, -2)))
  if (node.type === ATTRIBUTE && node.value) own.push(node.value.content)
  if (node.type === DIRECTIVE && node.exp) own.push(...codeTextsOfScript(node.exp.loc.source))
  const below = [...(node.props ?? []), ...(node.children ?? [])]
  return [...own, ...below.flatMap(codeTextsOfTemplate)]
}

function codeTextsOfFile(path: string): string[] {
  const text = readFileSync(path, 'utf8')
  if (path.endsWith('.ts')) return codeTextsOfScript(text)
  const { descriptor } = parseSfc(text, { filename: path })
  return [
    ...[descriptor.script, descriptor.scriptSetup].flatMap((block) => (block ? codeTextsOfScript(block.content) : [])),
    ...(descriptor.template?.ast ? codeTextsOfTemplate(descriptor.template.ast as unknown as TemplateNode) : []),
  ]
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name)
    if (e.isDirectory()) return path === join(src, 'i18n') ? [] : sourceFiles(path)
    return /\.(ts|vue)$/.test(e.name) ? [path] : []
  })
}

afterEach(() => setLanguage('zh'))

describe('the catalogues', () => {
  const zhTexts = flatten(zh)
  const enTexts = flatten(en)

  it('have the same keys, every text filled in', () => {
    expect(enTexts.map(([k]) => k)).toEqual(zhTexts.map(([k]) => k))
    expect([...zhTexts, ...enTexts].filter(([, v]) => v.trim() === '')).toEqual([])
  })

  it('use the same placeholders in both languages', () => {
    const english = Object.fromEntries(enTexts)
    const differing = zhTexts.filter(([k, v]) => placeholders(v).join() !== placeholders(english[k]).join())
    expect(differing).toEqual([])
  })

  it('hold English without a Chinese character, language and folder names aside', () => {
    const named = new Set(['settings.languageZh', 'settings.exportFolderPlaceholder'])
    expect(enTexts.filter(([k, v]) => !named.has(k) && CHINESE.test(v))).toEqual([])
  })

  it('render every text as written, apart from its placeholders', () => {
    // A character vue-i18n reads as syntax would change or break the text.
    for (const [language, texts] of [['zh', zhTexts], ['en', enTexts]] as const) {
      setLanguage(language)
      for (const [key, text] of texts) {
        const values = Object.fromEntries(placeholders(text).map((p) => [p.slice(1, -1), `<${p.slice(1, -1)}>`]))
        const expected = text.split(' | ').at(-1)!.replace(/\{(\w+)\}/g, '<$1>')
        expect([key, t(key, values, 2)]).toEqual([key, expected])
      }
    }
  })
})

describe('code outside the catalogues', () => {
  it('finds Chinese in code and not in comments', () => {
    const code = `// 注释\n/* 块注释 */\nconst a = 'ok'\nconst b = \`\${a} 文字\`\n`
    expect(codeTextsOfScript(code).filter((s) => CHINESE.test(s))).toEqual([' 文字'])
    const sfc = `<script setup lang="ts">\n// 注释\nconst x = 1\n</script>\n<template>\n  <!-- 注释 -->\n  <b title="标题">{{ x ? '是' : 'no' }}</b>\n  <i :title="'提示'">文本</i>\n</template>\n`
    const { descriptor } = parseSfc(sfc)
    const found = codeTextsOfTemplate(descriptor.template!.ast as unknown as TemplateNode).filter((s) => CHINESE.test(s))
    expect(found).toEqual(['标题', '是', '提示', '文本'])
  })

  it('has no Chinese character in any .ts or .vue file under src/', () => {
    const files = sourceFiles(src)
    expect(files.length).toBeGreaterThan(50)
    const found = files.flatMap((f) => codeTextsOfFile(f).filter((s) => CHINESE.test(s)).map((s) => `${relative(src, f)}: ${s}`))
    expect(found).toEqual([])
  })
})
