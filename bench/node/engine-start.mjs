// What one engine costs to start and answer "init", seen from outside: runs COMMAND... (an
// `mqdz compress` of one large photo, so that engine 0 works while engine 1 and the SVG lane sit
// idle after "init") and reads /proc for the program's engines every 10 ms. Prints one JSON line
// for the idle engine, as seen halfway through its life (after "init", before its exit touches
// the pages it shares with the program): its CPU seconds (time on a CPU from
// /proc/<pid>/schedstat, finer than the ticks of /proc/<pid>/stat), peak RSS (VmHWM), private
// memory (Private_Clean + Private_Dirty) and PSS, in KiB.
// Usage: node engine-start.mjs COMMAND...
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';

const [program, ...args] = process.argv.slice(2);

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null; // the process ended between listing and reading
  }
}

// Every process whose ancestry reaches `root`, by parent links in /proc/<pid>/stat.
function descendants(root) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = read(`/proc/${name}/stat`);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(+name, +fields[1]);
  }
  const found = [];
  for (const pid of parent.keys()) {
    for (let up = parent.get(pid); up !== undefined && up > 1; up = parent.get(up)) {
      if (up === root) {
        found.push(pid);
        break;
      }
    }
  }
  return found;
}

function kib(text, key) {
  const match = text.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'));
  return match ? +match[1] : 0;
}

function sample(pid) {
  const cmdline = read(`/proc/${pid}/cmdline`);
  const schedstat = read(`/proc/${pid}/schedstat`); // nanoseconds on a CPU, first
  const status = read(`/proc/${pid}/status`);
  const rollup = read(`/proc/${pid}/smaps_rollup`);
  if (!cmdline || !schedstat || !status || !rollup) return null;
  const words = cmdline.split(/[\0 ]/).filter(Boolean);
  if (!words[0] || !words[0].endsWith('mqdz-engine')) return null;
  return {
    role: words.includes('--svg-lane') ? 'svg' : `engine${words[words.indexOf('--engine') + 1]}`,
    cpu: +schedstat.split(' ')[0] / 1e9,
    peakRss: kib(status, 'VmHWM'),
    private: kib(rollup, 'Private_Clean') + kib(rollup, 'Private_Dirty'),
    pss: kib(rollup, 'Pss'),
  };
}

const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'inherit'] });
const seen = new Map(); // pid -> samples in time order
const timer = setInterval(() => {
  for (const pid of descendants(child.pid)) {
    const now = sample(pid);
    if (now) seen.set(pid, [...(seen.get(pid) ?? []), now]);
  }
}, 10);
child.on('exit', (code) => {
  clearInterval(timer);
  const engines = [...seen.values()]
    .map((samples) => samples[Math.floor(samples.length / 2)])
    .filter((e) => e.role.startsWith('engine'));
  if (code !== 0 || engines.length === 0) {
    console.error(`engine-start: exit ${code}, ${engines.length} engines seen`);
    process.exit(1);
  }
  // The engine with the least CPU did nothing after "init".
  const idle = engines.reduce((a, b) => (b.cpu < a.cpu ? b : a));
  console.log(JSON.stringify(idle));
});
