// Profiles: the list, the editor of one profile with its links, and the backup.

import { call } from "../bridge.js";
import { $, busy, fail, guard, h, lines, on, resultText, sameList, t, toast, undoToast } from "../dom.js";
import { pollSoon, setState, takeBoot } from "../main.js";
import { renderEngineFoot } from "./home.js";
import { setNow } from "./settings.js";
import { TemplateEditor } from "./templates.js";
import { MAX_PROFILES, S } from "../state.js";
import { TextRules } from "../text_rules.js";

// ---- Profiles

export function refreshProfiles() {
  return call("profiles").then((r) => {
    S.profiles = r;
    renderProfiles();
  }, fail);
}

export function renderProfiles() {
  const { profiles, active } = S.profiles;
  const list = $("profile-list");
  list.replaceChildren(
    ...profiles.map((p, i) =>
      h("li", null,
        h("button", {
          type: "button",
          class: "list-item" + (i === S.editing ? " selected" : ""),
          "aria-current": i === S.editing ? "true" : null,
          onclick: () => ProfileEditor.select(i),
        },
        h("span", { class: "avatar", "aria-hidden": "true", text: (Array.from(p.name.trim())[0] || "·").toUpperCase() }),
        h("span", { class: "li-main" }, h("span", { class: "li-title", text: p.name || "—" }),
          h("span", { class: "li-sub", text: t("links_count", { n: p.links.length }) })),
        i === active ? h("span", { class: "pill on tiny", text: t("profile_active") }) : null,
        h("span", { class: "li-count mono", text: String(p.counter) })),
      ),
    ),
  );
  $("profiles-count").textContent = t("profiles_count", { n: profiles.length });
  $("profile-add").disabled = profiles.length >= MAX_PROFILES;
  $("profile-limit").hidden = profiles.length < MAX_PROFILES;
  $("profile-rotate").checked = Boolean(S.profiles.rotate);
  ProfileEditor.fill(false);
  renderEngineFoot();
}

export const ProfileEditor = {
  current() {
    return S.profiles.profiles[S.editing];
  },
  // Refills the editor; keeps what the user typed unless `force`.
  fill(force = true) {
    const p = this.current();
    if (!p) return;
    if (force || !this.dirty()) {
      $("pe-name").value = p.name;
      $("pe-links").value = p.links.join("\n");
    }
    $("pe-title").textContent = p.name || "—";
    const links = p.links;
    $("pe-current-link").textContent = links.length ? links[p.link_index % links.length] : t("no_link");
    $("pe-counter").textContent = String(p.counter);
    $("pe-active").hidden = S.editing !== S.profiles.active;
    $("pe-use").disabled = S.editing === S.profiles.active;
    $("pe-delete").disabled = S.profiles.profiles.length <= 1;
    this.mark();
  },
  typedLinks() {
    return lines($("pe-links").value).map(TextRules.cleanLink).filter((s) => s !== "");
  },
  dirty() {
    const p = this.current();
    if (!p || S.screen !== "profiles") return false;
    return $("pe-name").value !== p.name || !sameList(this.typedLinks(), p.links);
  },
  // The lines that are no post address are flagged under the box; false while there are any.
  flagLinks() {
    const bad = lines($("pe-links").value).filter((l) => !TextRules.isPostLink(l));
    const flag = $("pe-links-flag");
    flag.hidden = bad.length === 0;
    flag.textContent = bad.length ? t("links_bad", { lines: bad.map((l) => "«" + l + "»").join(", ") }) : "";
    if (bad.length) $("pe-links").setAttribute("aria-invalid", "true");
    else $("pe-links").removeAttribute("aria-invalid");
    return bad.length === 0;
  },
  mark() {
    $("pe-unsaved").hidden = !this.dirty();
    this.flagLinks();
  },
  async apply() {
    if (!this.flagLinks()) {
      $("pe-links").focus();
      toast(t("not_saved_flagged"), "warn");
      return false;
    }
    const r = await busy($("pe-save"), () =>
      call("profile_update", S.editing, $("pe-name").value, lines($("pe-links").value)),
    );
    if (!r) return false;
    S.profiles = r;
    const hasLinks = (p) => Boolean(p) && (p.links || []).length > 0;
    const edited = r.profiles[S.editing];
    if (r.active !== S.editing && hasLinks(edited) && !hasLinks(r.profiles[r.active])) {
      const st = await busy(null, () => call("profile_switch", S.editing));
      if (st) {
        setState(st);
        S.profiles = { ...S.profiles, active: S.editing };
        toast(t("profile_made_active", { name: edited.name }));
      }
    }
    renderProfiles();
    this.fill(true);
    toast(t("status_saved_profile"));
    pollSoon();
    return true;
  },
  discard() {
    this.fill(true);
  },
  async select(i) {
    if (i === S.editing) return;
    if (!(await guard(this))) return;
    S.editing = i;
    renderProfiles();
    this.fill(true);
  },
};

export async function profileAdd() {
  if (S.profiles.profiles.length >= MAX_PROFILES) {
    toast(t("max_profiles_reached"), "warn");
    return;
  }
  if (!(await guard(ProfileEditor))) return;
  const before = S.profiles.profiles.length;
  const r = await busy($("profile-add"), () => call("profile_add"));
  if (!r) return;
  S.profiles = r;
  if (r.profiles.length > before) {
    S.editing = r.profiles.length - 1;
    toast(t("profile_added"));
  } else {
    toast(t("max_profiles_reached"), "warn");
  }
  renderProfiles();
  ProfileEditor.fill(true);
  $("pe-name").focus();
}

export async function profileRemove() {
  const p = ProfileEditor.current();
  if (!p || S.profiles.profiles.length <= 1) return;
  const at = S.editing;
  const r = await busy($("pe-delete"), () => call("profile_remove", at));
  if (!r) return;
  S.profiles = r;
  S.editing = Math.min(S.editing, r.profiles.length - 1);
  renderProfiles();
  ProfileEditor.fill(true);
  undoToast(t("profile_removed"), r.undo, (back) => {
    takeUndone(back);
    S.editing = Math.min(at, S.profiles.profiles.length - 1);
    renderProfiles();
    ProfileEditor.fill(true);
  });
  pollSoon();
}

// Takes in the records an undo answered: the profiles, the templates, the state and
// whether the X session cookies are set.
export function takeUndone(back) {
  if (back.profiles) S.profiles = back.profiles;
  if (back.templates) S.tpl = back.templates;
  if (back.x_cookies) {
    S.cookiesSet = Boolean(back.x_cookies.set);
    S.cookiesReenter = Boolean(back.x_cookies.reenter);
  }
  if (back.state) setState(back.state);
}

// The backup: through the window's dialogs, or (the page in a browser, no native dialog)
// a download of the text the bridge answers and a file chosen in the page.
export async function exportBackup() {
  const r = await busy($("backup-export"), () => call("export_config"));
  if (!r) return;
  if (!r.ok) {
    toast(resultText(r), r.cancel ? "warn" : "error");
    return;
  }
  if (typeof r.text === "string") {
    const name = r.name || "tavlin-backup.json";
    const url = URL.createObjectURL(new Blob([r.text], { type: "application/json;charset=utf-8" }));
    const a = h("a", { href: url, download: name, hidden: true });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
    toast(t("backup_downloaded", { name }));
    return;
  }
  toast(t("backup_exported"));
}

// The largest backup the page sends: the bridge takes requests of up to 4 MiB, and the text
// travels inside a JSON list, where quotes and line ends take two characters.
const BACKUP_MAX_BYTES = 1.5 * 1024 * 1024;

export async function importBackup() {
  const r = await busy($("backup-import"), () => call("import_config"));
  if (!r) return;
  if (r.need_file) {
    $("backup-file").click();
    return;
  }
  importAnswered(r);
}

async function importFile(file) {
  if (file.size > BACKUP_MAX_BYTES) {
    toast(t("backup_too_big", { mb: BACKUP_MAX_BYTES / 1024 / 1024 }), "error");
    return;
  }
  const text = await file.text();
  const r = await busy($("backup-import"), () => call("import_config", text));
  if (r) importAnswered(r);
}

// A whole configuration came in (an import, or its undo): the editors show it, not what
// they held of the one before.
function takeWhole(boot) {
  takeBoot(boot);
  ProfileEditor.fill(true);
  TemplateEditor.fill(true);
}

function importAnswered(r) {
  if (r.ok && r.boot) {
    takeWhole(r.boot);
    undoToast(t("backup_imported"), r.undo, async () => takeWhole(await call("bootstrap")));
  } else if (r.error === "invalid") toast(t("backup_invalid"), "error");
  else toast(resultText(r), r.cancel ? "warn" : "error");
}

export function wireProfiles() {
    on("profile-add", "click", profileAdd);
    on("profile-rotate", "change", async (ev) => {
      const r = await setNow({ rotate_profiles: ev.target.checked });
      if (r) S.profiles.rotate = Boolean(S.cfg.rotate_profiles);
      pollSoon();
    });
    on("pe-name", "input", () => ProfileEditor.mark());
    on("pe-links", "input", () => ProfileEditor.mark());
    on("pe-save", "click", () => ProfileEditor.apply());
    on("pe-delete", "click", profileRemove);
    on("pe-use", "click", async () => {
      if (!(await guard(ProfileEditor))) return;
      const r = await busy($("pe-use"), () => call("profile_switch", S.editing));
      if (!r) return;
      setState(r);
      await refreshProfiles();
    });
    on("pe-reset", "click", async () => {
      const r = await busy($("pe-reset"), () => call("profile_reset_counter", S.editing));
      if (!r) return;
      S.profiles = r;
      renderProfiles();
      undoToast(t("status_reset_cnt"), r.undo, (back) => {
        takeUndone(back);
        renderProfiles();
      });
      pollSoon();
    });
    const addLink = () => {
      const link = TextRules.cleanLink($("pe-link-new").value);
      if (!link) return;
      const cur = $("pe-links").value.replace(/\s+$/, "");
      $("pe-links").value = cur ? cur + "\n" + link : link;
      $("pe-link-new").value = "";
      ProfileEditor.mark();
      $("pe-link-new").focus();
    };
    on("pe-link-add", "click", addLink);
    on("pe-link-new", "keydown", (ev) => {
      if (ev.key === "Enter") {
        ev.preventDefault();
        addLink();
      }
    });
    on("pe-import-txt", "click", () => $("pe-import-file").click());
    on("pe-import-file", "change", async (ev) => {
      const file = ev.target.files && ev.target.files[0];
      ev.target.value = "";
      if (!file) return;
      const found = lines(await file.text()).map(TextRules.cleanLink).filter((s) => s !== "");
      if (!found.length) return;
      const cur = $("pe-links").value.replace(/\s+$/, "");
      $("pe-links").value = (cur ? cur + "\n" : "") + found.join("\n");
      ProfileEditor.mark();
      toast(t("links_imported", { n: found.length }));
    });
    on("backup-export", "click", exportBackup);
    on("backup-import", "click", importBackup);
    on("backup-file", "change", (ev) => {
      const file = ev.target.files && ev.target.files[0];
      ev.target.value = "";
      if (file) importFile(file);
    });
}
