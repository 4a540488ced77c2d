import { createApp } from 'vue'
import { installDragRegion } from './bridge/dragRegion'
import { installHostEvents } from './bridge/events'
import { installDropReport } from './bridge/fileDrop'
import { pageLanguage, setLanguage } from './i18n'
import { installSelectionGuard } from './lib/selectionGuard'
import './styles/base.css'
import App from './views/App.vue'

// The first paint is already in the language the host resolved at start.
setLanguage(pageLanguage(location.search))

// The host may emit as soon as the page runs, so the event entry comes before mounting.
installHostEvents()
installDropReport()
installDragRegion()
installSelectionGuard()

createApp(App).mount('#app')
