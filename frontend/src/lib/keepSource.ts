/** A result replaces its source only when it is smaller; otherwise the source itself is the
 * result. The command line applies the same rule. */
export const keepsSource = (sourceBytes: number, resultBytes: number): boolean => resultBytes >= sourceBytes
