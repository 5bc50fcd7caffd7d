// The page's entry, under the address that start-up versions ("app.js?v=…"). The build bundles
// it with every module it reaches into one file (esbuild) that takes their place; read from
// the source tree, the browser loads the same modules one by one. The labels come first, as
// they are evaluated ahead of the screens.
import "./js/i18n.js";
import "./js/main.js";

// What the page's tests and benchmark reach inside the running page: the very instances it
// runs, which an import of a module's own file is not once the page is bundled.
export { I18n } from "./js/i18n.js";
export { pollOnce } from "./js/main.js";
export { setLanguage } from "./js/screens/settings.js";
export { toast } from "./js/dom.js";
