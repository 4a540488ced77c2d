// Window and shell services; the shell carries them out on the window's thread.
import { invoke } from './transport'

export const windowToggleMaximise = () => invoke<null>('WindowToggleMaximise')
export const windowIsMaximised = () => invoke<boolean>('WindowIsMaximised')
export const windowMinimise = () => invoke<null>('WindowMinimise')
export const quit = () => invoke<null>('Quit')
export const browserOpenURL = (url: string) => invoke<null>('BrowserOpenURL', [url])
export const windowStartMove = () => invoke<null>('WindowStartMove')
