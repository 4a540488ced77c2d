/** A result replaces its source only when it saves more than `minSavingPercent` (0..99) of the
 * source's size; otherwise the source itself is the result. At 0 any smaller result replaces it.
 * A result the engine scaled down to the longest side asked for always replaces it: the source
 * would not have that size. The command line applies the same rule. */
export const keepsSource = (sourceBytes: number, resultBytes: number, minSavingPercent = 0, scaled = false): boolean =>
  !scaled && (resultBytes >= sourceBytes || (sourceBytes - resultBytes) * 100 <= minSavingPercent * sourceBytes)
