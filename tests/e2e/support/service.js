// The vendor's service (mqdz-service) on a loopback port, in a folder of its own with its own
// database, and the service's own commands for publishing releases and reading wishes.
import { execFile, spawn } from 'node:child_process'
import { existsSync, mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'

import { createServer } from 'node:net'

import { eventually } from './wait.js'

const run = promisify(execFile)

export const SERVICE = process.env.MQDZ_E2E_SERVICE

// A loopback port nothing listens on right now.
async function freePort() {
  const server = createServer()
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  await new Promise((resolve) => server.close(resolve))
  return port
}

// The service needs its public address at start, so the port is chosen here; one taken
// meanwhile is tried again.
async function serve(db, files) {
  let log = ''
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort()
    const child = spawn(
      SERVICE,
      ['serve', '--db', db, '--files', files, '--port', String(port), '--public-url', `http://127.0.0.1:${port}`],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    )
    let stdout = ''
    log = ''
    child.stdout.on('data', (d) => (stdout += d))
    child.stderr.on('data', (d) => (log += d))
    // The first line of its output is the port it listens on; it ends when the port is taken.
    const listening = await eventually(() => {
      if (child.exitCode !== null) return 'ended'
      return /^\d+\n/.test(stdout) && 'listening'
    }, () => `mqdz-service to listen (${log})`)
    if (listening === 'listening') return { child, port, log: () => log }
  }
  throw new Error(`mqdz-service did not start: ${log}`)
}

export async function startService(folder) {
  if (!SERVICE || !existsSync(SERVICE)) throw new Error(`mqdz-service is missing (${SERVICE}); build it first`)
  mkdirSync(folder, { recursive: true })
  const db = join(folder, 'service.db')
  const files = join(folder, 'files')
  const { child, port, log: serviceLog } = await serve(db, files)
  const dbArgs = ['--db', db, '--files', files]
  return {
    url: `http://127.0.0.1:${port}`,
    files,
    // Method, path and status of every request answered so far, e.g. "POST /api/v1/wish/submit 200".
    requests: () => serviceLog().split('\n').filter((line) => /^[A-Z]+ \//.test(line)),
    // Adds a release; answers the service's summary {version, packageFile, sha256, ...}.
    // `key`: a PEM Ed25519 private key the package's manifest is signed with; without one the
    // release is published unsigned, which only a build without a key would be offered.
    async publish(packagePath, { version, force = false, changelog, message, url, key } = {}) {
      const args = ['publish', ...dbArgs, '--version', version]
      if (force) args.push('--force')
      if (changelog !== undefined) args.push('--changelog', changelog)
      if (message !== undefined) args.push('--message', message)
      if (url !== undefined) args.push('--url', url)
      if (key !== undefined) args.push('--key', key)
      else args.push('--unsigned')
      const { stdout: summary } = await run(SERVICE, [...args, packagePath])
      return JSON.parse(summary)
    },
    // The wishes in the service's database, oldest first, as its own command lists them.
    async wishes() {
      const { stdout: lines } = await run(SERVICE, ['wishes', '--db', db])
      return lines.split('\n').filter(Boolean).map((line) => JSON.parse(line))
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return
      child.kill()
      await new Promise((resolve) => child.once('exit', resolve))
    },
  }
}
