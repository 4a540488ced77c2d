// A first-in-first-out list of tasks with a limit on how many run at the same time.

export type LaneTask = () => Promise<unknown> | unknown

export class Lane {
  private active = 0
  private readonly waiting: LaneTask[] = []

  constructor(readonly limit: number) {}

  get running(): number {
    return this.active
  }

  get queued(): number {
    return this.waiting.length
  }

  /** Appends a task and starts what fits; a task that fits starts within this call. */
  push(task: LaneTask): void {
    this.waiting.push(task)
    this.drain()
  }

  private drain(): void {
    while (this.active < this.limit && this.waiting.length > 0) {
      this.active++
      const task = this.waiting.shift()!
      let outcome: Promise<unknown>
      try {
        outcome = Promise.resolve(task())
      } catch (e) {
        outcome = Promise.reject(e)
      }
      // Success or failure, the slot is freed and the next waiting task may start.
      outcome
        .catch(() => {})
        .then(() => {
          this.active--
          this.drain()
        })
    }
  }
}
