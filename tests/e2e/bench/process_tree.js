// Reads a process tree from /proc: who is in it, what each has used of the CPU, and the
// resident memory of all of them together, sampled while a benchmark runs. Summed RSS counts a
// page shared by several processes (the program file, WebKit's libraries) once per process;
// summed PSS splits each shared page among its sharers, so it adds up to what the tree takes.
import { readdirSync, readFileSync } from 'node:fs'

const TICKS = 100 // USER_HZ on Linux
const PAGE = 4096

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8')
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ')
    return { ppid: +f[1], cpu: (+f[11] + +f[12]) / TICKS, rss: +f[21] * PAGE }
  } catch {
    return null // ended meanwhile
  }
}

/** Proportional set size in bytes; 0 when it cannot be read. */
function pss(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))
    return m ? +m[1] * 1024 : 0
  } catch {
    return 0
  }
}

function cmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean).join(' ')
  } catch {
    return ''
  }
}

function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
  } catch {
    return ''
  }
}

/** The role of a process of the program, by its command line (the launcher by its name). */
export function roleOf(pid, root) {
  if (pid === root) return 'host'
  const cmd = cmdline(pid)
  if (/WebKitWebProcess/.test(cmd)) return 'web process'
  if (/WebKitNetworkProcess/.test(cmd)) return 'network process'
  if (/--svg-lane/.test(cmd)) return 'svg lane'
  if (comm(pid) === 'mqdz-launcher') return 'engine launcher'
  const engine = /--engine (\d)/.exec(cmd)
  if (engine) return `engine ${engine[1]}`
  return cmd.split(' ')[0].split('/').pop() || 'other'
}

/** `root` and every process below it, with their CPU seconds and resident bytes now. */
export function treeOf(root) {
  const all = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    const s = stat(+name)
    if (s) all.set(+name, s)
  }
  const inTree = new Set([root])
  let grew = true
  while (grew) {
    grew = false
    for (const [pid, s] of all) {
      if (!inTree.has(pid) && inTree.has(s.ppid)) {
        inTree.add(pid)
        grew = true
      }
    }
  }
  const out = new Map()
  for (const pid of inTree) if (all.has(pid)) out.set(pid, all.get(pid))
  return out
}

/** The processes of `pids` that still run, as `treeOf` answers them. */
function knownOf(pids) {
  const out = new Map()
  for (const pid of pids) {
    const s = stat(pid)
    if (s) out.set(pid, s)
  }
  return out
}

/**
 * Samples the tree of `root` every `everyMs` until stopped (PSS, dearer to read, every fifth
 * time; new members are looked for every tenth). `stop()` answers the peaks of the summed RSS
 * and PSS, each role's share of the summed PSS at its peak, each role's own peaks, and the CPU
 * seconds each role used since start.
 */
export function sampleTree(root, everyMs = 100) {
  const startCpu = new Map([...treeOf(root)].map(([pid, s]) => [pid, s.cpu]))
  const last = new Map()
  const roles = new Map()
  let peak = 0
  let peakPss = 0
  let atPeakPss = {}
  let round = 0
  let members = new Set()
  const take = () => {
    const withPss = round % 5 === 0
    // Listing /proc costs more than the samples; the program starts its processes early.
    const tree = round++ % 10 === 0 ? treeOf(root) : knownOf(members)
    members = new Set(tree.keys())
    let sum = 0
    let sumPss = 0
    const parts = {}
    for (const [pid, s] of tree) {
      sum += s.rss
      const p = withPss ? pss(pid) : 0
      sumPss += p
      if (!roles.has(pid)) roles.set(pid, roleOf(pid, root))
      parts[roles.get(pid)] = (parts[roles.get(pid)] ?? 0) + p
      const prev = last.get(pid)
      last.set(pid, { cpu: s.cpu, rss: Math.max(s.rss, prev?.rss ?? 0), pss: Math.max(p, prev?.pss ?? 0) })
    }
    peak = Math.max(peak, sum)
    if (sumPss > peakPss) {
      peakPss = sumPss
      atPeakPss = parts
    }
  }
  take()
  const timer = setInterval(take, everyMs)
  return {
    stop() {
      take()
      clearInterval(timer)
      const byRole = {}
      for (const [pid, s] of last) {
        const role = roles.get(pid)
        const r = (byRole[role] ??= { cpu: 0, peakRss: 0, peakPss: 0 })
        r.cpu += s.cpu - (startCpu.get(pid) ?? 0)
        r.peakRss = Math.max(r.peakRss, s.rss)
        r.peakPss = Math.max(r.peakPss, s.pss)
      }
      return { peakRss: peak, peakPss, atPeakPss, byRole }
    },
  }
}

export const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`
