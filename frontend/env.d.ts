/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_VENDOR_URL: string
  readonly VITE_HOTLINE: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}

declare module 'virtual:support-qr' {
  /** data: URL of an SVG QR code for the vendor address */
  const url: string
  export default url
}
