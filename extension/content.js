// Adds a "copy the clean address" button to each post X shows, so the address can be pasted
// into a Tavlin profile's links. Runs on X's pages only; it reads the page and writes the
// clipboard when the button is clicked, and sends nothing anywhere.
"use strict";

(() => {
  const MARK = "data-tavlin-link";
  const POST_PATH = /^\/[A-Za-z0-9_]{1,50}\/status\/\d+/u;
  const CONFIRM_MS = 1500;

  const TEXTS = {
    es: ["Copiar enlace para Tavlin", "Enlace copiado", "No se pudo copiar"],
    en: ["Copy link for Tavlin", "Link copied", "Could not copy"],
    pt: ["Copiar link para o Tavlin", "Link copiado", "Não foi possível copiar"],
    fr: ["Copier le lien pour Tavlin", "Lien copié", "Copie impossible"],
    de: ["Link für Tavlin kopieren", "Link kopiert", "Kopieren fehlgeschlagen"],
    it: ["Copia link per Tavlin", "Link copiato", "Copia non riuscita"],
  };
  const lang = (document.documentElement.lang || navigator.language || "es").slice(0, 2);
  const [LABEL, COPIED, FAILED] = TEXTS[lang] || TEXTS.es;

  // The post's own address is the link around its time stamp; links to photos or quoted posts
  // inside it point elsewhere.
  function postAddress(article) {
    const links = [...article.querySelectorAll("a[href]")].filter((a) => {
      try {
        const url = new URL(a.href, location.href);
        return url.origin === location.origin && POST_PATH.test(url.pathname);
      } catch {
        return false;
      }
    });
    const own = links.find((a) => a.querySelector("time")) || links[0];
    if (!own) return "";
    const url = new URL(own.href, location.href);
    const path = url.pathname.match(POST_PATH)[0];
    return tavlinCleanLink(url.origin + path + url.search + url.hash);
  }

  async function copy(button, article) {
    const address = postAddress(article);
    let ok = false;
    if (address) {
      try {
        await navigator.clipboard.writeText(address);
        ok = true;
      } catch {
        ok = false;
      }
    }
    button.textContent = ok ? COPIED : FAILED;
    button.classList.toggle("tavlin-link-done", ok);
    clearTimeout(button.tavlinTimer);
    button.tavlinTimer = setTimeout(() => {
      button.textContent = LABEL;
      button.classList.remove("tavlin-link-done");
    }, CONFIRM_MS);
  }

  function addButton(article) {
    if (article.hasAttribute(MARK)) return;
    article.setAttribute(MARK, "");
    const button = document.createElement("button");
    button.type = "button";
    button.className = "tavlin-link-button";
    button.textContent = LABEL;
    button.title = LABEL;
    button.addEventListener("click", (event) => {
      // The post itself opens on a click: keep this one for the button.
      event.preventDefault();
      event.stopPropagation();
      copy(button, article);
    });
    const bar = article.querySelector('[role="group"]');
    (bar || article).appendChild(button);
  }

  function scan(root) {
    if (root.nodeType !== Node.ELEMENT_NODE) return;
    if (root.matches('article[data-testid="tweet"]')) addButton(root);
    root.querySelectorAll('article[data-testid="tweet"]').forEach(addButton);
  }

  // X builds its timeline as the user scrolls: new posts get their button as they arrive.
  new MutationObserver((records) => {
    for (const r of records) r.addedNodes.forEach(scan);
  }).observe(document.documentElement, { childList: true, subtree: true });
  scan(document.documentElement);
})();
