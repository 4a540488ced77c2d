// The batch workspace store. The root view creates exactly one and offers it to
// every view under WORKSPACE_KEY. So far it holds the start-up of the engine pool.
import { inject, reactive, type InjectionKey } from 'vue'
import * as enginePool from '../engine/pool'
import { errorMessage } from '../lib/errors'
import { showError } from './toast'

export type EnginePool = Pick<typeof enginePool, 'initPool' | 'allReady' | 'processImage'>

export interface WorkspaceOptions {
  pool?: EnginePool
}

export const ENGINE_LOAD_FAILED = '处理引擎加载失败：'

export function createWorkspace(options: WorkspaceOptions = {}) {
  const pool = options.pool ?? enginePool
  // Operations that undo what start-up connected; run when the root view goes away.
  const disconnects: (() => void)[] = []
  let startup: Promise<void> | null = null
  let stopped = false

  async function startEngines(): Promise<void> {
    try {
      await pool.initPool()
    } catch (e) {
      store.enginesReady = false
      showError(ENGINE_LOAD_FAILED + errorMessage(e))
      return
    }
    try {
      store.enginesReady = await pool.allReady()
    } catch (e) {
      // The pool did start; an unreadable answer only leaves the flag down.
      store.enginesReady = false
      console.error('查询处理引擎状态失败', e)
    }
  }

  async function runStartup(): Promise<void> {
    await startEngines()
    if (stopped) return
    // Intake sources (host drop, drag notifications, paste) connect here, and only here,
    // so that nothing is taken in before the pool has answered.
  }

  const store = reactive({
    /** False until the engine pool has started; never changed afterwards. */
    enginesReady: false,
    /** The drop overlay is shown. */
    isDragging: false,

    /** Start-up when the root view mounts; a second call returns the first run. */
    start(): Promise<void> {
      startup ??= runStartup()
      return startup
    },

    /** Disconnects what start-up connected. */
    stop(): void {
      stopped = true
      while (disconnects.length) disconnects.pop()!()
    },

    /** Registers an operation that stop() runs. */
    onStop(disconnect: () => void): void {
      if (stopped) disconnect()
      else disconnects.push(disconnect)
    },
  })
  return store
}

export type Workspace = ReturnType<typeof createWorkspace>

export const WORKSPACE_KEY: InjectionKey<Workspace> = Symbol('workspace')

export function useWorkspace(): Workspace {
  const store = inject(WORKSPACE_KEY)
  if (!store) throw new Error('workspace store is not provided')
  return store
}
