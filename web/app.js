// The page's entry, under the address that start-up versions ("app.js?v=…"): the screens
// are ES modules under js/, loaded from js/main.js.
import "./js/main.js";
