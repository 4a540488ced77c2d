import QRCode from 'qrcode'
import type { Plugin } from 'vite'

const ID = 'virtual:support-qr'
const RESOLVED = '\0' + ID

// The QR code follows the vendor address setting, so it is drawn at build time
// instead of being kept as a picture that could go stale.
export function supportQr(address: string): Plugin {
  return {
    name: 'mqdz-support-qr',
    resolveId(id) {
      return id === ID ? RESOLVED : undefined
    },
    async load(id) {
      if (id !== RESOLVED) return undefined
      const svg = await QRCode.toString(address, {
        type: 'svg',
        errorCorrectionLevel: 'M',
        margin: 1,
        color: { dark: '#111111ff', light: '#ffffffff' },
      })
      const url = 'data:image/svg+xml;base64,' + Buffer.from(svg).toString('base64')
      return `export default ${JSON.stringify(url)}`
    },
  }
}
