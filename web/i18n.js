// The labels' entry, under the address that start-up versions ("i18n.js?v=…"): it loads the
// label tables (js/i18n.js) ahead of the screens.
import "./js/i18n.js";
