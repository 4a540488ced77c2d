// The views' call table: one entry per bound host method.
import { invoke } from './transport'
import type {
  ClipboardPaste,
  CompressedFile,
  InvoiceFileData,
  LoadedSettings,
  OverwriteFile,
  ProcessOps,
  Settings,
  Size,
  UpdateCheckResult,
  WireImageFile,
  WireProcessResult,
  WireThumbnail,
} from './types'

export const getAppVersion = () => invoke<string>('GetAppVersion')
export const openImageFiles = () => invoke<InvoiceFileData[] | null>('OpenImageFiles')
export const takeLaunchPaths = () => invoke<string[] | null>('TakeLaunchPaths')
export const loadImageFiles = (paths: string[]) =>
  invoke<InvoiceFileData[] | null>('LoadImageFiles', [paths])
export const saveCompressedImages = (files: CompressedFile[]) =>
  invoke<string[] | null>('SaveCompressedImages', [files])
export const saveOverwriteImages = (files: OverwriteFile[]) =>
  invoke<string[] | null>('SaveOverwriteImages', [files])
export const copyImageToClipboard = (base64Png: string) =>
  invoke<null>('CopyImageToClipboard', [base64Png])
export const checkAppUpdate = () => invoke<UpdateCheckResult>('CheckAppUpdate')
export const startAppUpdate = (url: string, sha256: string) =>
  invoke<null>('StartAppUpdate', [url, sha256])
export const submitWish = (feature: string, phone: string) =>
  invoke<null>('SubmitWish', [feature, phone])
export const readClipboardPaste = () => invoke<ClipboardPaste>('ReadClipboardPaste')
export const initEnginePool = () => invoke<null>('InitEnginePool')
export const enginesReady = () => invoke<boolean>('EnginesReady')
export const processImage = (file: WireImageFile, ops: ProcessOps, initialSize: Size) =>
  invoke<WireProcessResult>('ProcessImage', [file, ops, initialSize])
export const makeThumbnail = (file: WireImageFile) => invoke<WireThumbnail>('MakeThumbnail', [file])
export const releaseImages = (refs: number[]) => invoke<null>('ReleaseImages', [refs])
export const loadSettings = () => invoke<LoadedSettings>('LoadSettings')
/** Keys left out keep their current value; answers the settings now in force. */
export const saveSettings = (settings: Partial<Settings>) =>
  invoke<Settings>('SaveSettings', [settings])
/** The folder chosen in the system's dialog; "" when cancelled. */
export const pickExportFolder = () => invoke<string>('PickExportFolder')
