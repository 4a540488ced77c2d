// Prints bench/batch.sh's table: wall time of each command, its ratio to the codecs' programs
// on the same input set, the CPU time of its process tree (steadier than wall time on a shared
// machine) with the same ratio, and its output bytes. Usage: node summary.mjs times.json sizes inputs
import { readFileSync } from 'node:fs';

const [timesPath, sizesPath, inputsPath] = process.argv.slice(2);
const rows = (path) =>
  readFileSync(path, 'utf8').trim().split('\n').map((line) => line.split(' '));
const sizes = Object.fromEntries(rows(sizesPath).map(([n, files, bytes]) => [n, { files: +files, bytes: +bytes }]));
const inputs = Object.fromEntries(rows(inputsPath).map(([set, files, bytes]) => [set, { files: +files, bytes: +bytes }]));
const results = JSON.parse(readFileSync(timesPath, 'utf8')).results;
const byName = Object.fromEntries(results.map((r) => [r.command, r]));

const setOf = (name) => name.slice(name.indexOf('_') + 1);
const s = (seconds) => seconds.toFixed(2).padStart(6);
console.log('| command | input set | files in | bytes in | mean s | ± s | min s | max s | vs codecs | cpu s | cpu vs codecs | files out | bytes out |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|');
for (const r of results) {
  const set = setOf(r.command);
  const codecs = byName[`codecs_${set}`];
  const other = codecs && r.command !== codecs.command;
  const cpu = (x) => x.user + x.system;
  const ratio = other ? (r.mean / codecs.mean).toFixed(2) : '';
  const cpuRatio = other ? (cpu(r) / cpu(codecs)).toFixed(2) : '';
  const input = inputs[set];
  const out = sizes[r.command];
  console.log(
    `| ${r.command} | ${set} | ${input.files} | ${input.bytes} | ${s(r.mean)} | ${s(r.stddev ?? 0)} | ${s(r.min)} | ${s(r.max)} | ${ratio} | ${s(cpu(r))} | ${cpuRatio} | ${out.files} | ${out.bytes} |`,
  );
}
