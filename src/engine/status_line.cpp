/*
 * Holds the table of status texts and fills a pattern's holes from named arguments. A call finds
 * the row by its key, then walks the pattern once, copying plain text and swapping each hole for
 * its argument. Key, holes and arguments must match exactly, otherwise it throws, so a caller and
 * the table cannot drift apart unnoticed. The only shared data is the constant table, so calls
 * need no lock.
 */
#include "engine/status_line.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tavlin {

namespace {

using namespace std::string_view_literals;

// The Spanish text of each status the engine and the bridge put in the state record.
constexpr std::array PATTERNS{
    std::pair{"eng_ready"sv, "Tavlin listo"sv},
    std::pair{"eng_stopped"sv, "Detenido"sv},
    std::pair{"eng_input_unavailable"sv, "⚠ {input} no disponible"sv},
    std::pair{"eng_hook_failed"sv, "⚠ No pude escuchar la tecla {hotkey}: {error}"sv},
    std::pair{"eng_active"sv, "✦ Tavlin activo  ·  tecla: {hotkey}"sv},
    std::pair{"eng_schedule"sv, "⏰ Fuera del horario activo  ({start}:00 – {end}:00)"sv},
    std::pair{"eng_cooling"sv, "❄ Cooldown activo — {left} restantes"sv},
    std::pair{"eng_daily_cap"sv, "🚫 Tope diario alcanzado ({cap}) — pausá hasta mañana"sv},
    std::pair{"eng_window_guard"sv,
              "⚠ Ventana activa «{title}» no parece X — no envié (revisá el foco)"sv},
    std::pair{"eng_window_guard_untitled"sv,
              "⚠ Ventana activa «(sin título)» no parece X — no envié (revisá el foco)"sv},
    std::pair{"eng_min_interval"sv, "⏳ Intervalo mínimo — esperá {seconds}s más"sv},
    std::pair{"eng_rate_limit"sv, "⚠ Límite de velocidad alcanzado"sv},
    std::pair{"eng_error"sv, "✗ Error: {error}"sv},
    std::pair{"eng_cooldown_started"sv, "❄ Cooldown activado — pausa de {minutes} min"sv},
    std::pair{"eng_cooldown_done"sv, "✦ Cooldown completado — motor activo"sv},
    std::pair{"eng_cooldown_cancelled"sv, "✦ Cooldown cancelado — motor activo"sv},
    std::pair{"eng_executing"sv, "⟳ Ejecutando…"sv},
    std::pair{"eng_clipboard_unconfirmed"sv,
              "✗ Portapapeles no confirmado — envío cancelado (reintentá)"sv},
    std::pair{"eng_untypable"sv,
              "✗ «{char}» no se puede teclear aquí y no hay portapapeles para pegarlo — envío "
              "cancelado"sv},
    std::pair{"eng_unlink_unconfirmed"sv,
              "✗ No pude confirmar el borrado del link — quedó con el link"sv},
    std::pair{"eng_link_not_found"sv, "⚠ No encontré el link en el mensaje — no lo borré"sv},
    std::pair{"eng_sent"sv, "✦ #{n}  ·  sesión {session}  ·  total {total}"sv},
    std::pair{"eng_test_sending"sv, "⟳ Envío de prueba…"sv},
    std::pair{"eng_test_done"sv, "✓ Envío de prueba hecho — no se contó ni se registró"sv},
};

}  // namespace

// The span looks into the constant table, so it stays valid for as long as the program runs.
std::span<const std::pair<std::string_view, std::string_view>> status_patterns() {
  return PATTERNS;
}

StatusLine status_line(std::string_view key,
                       std::vector<std::pair<std::string, std::string>> args) {
  const auto* row =
      std::find_if(PATTERNS.begin(), PATTERNS.end(), [&](const auto& p) { return p.first == key; });
  if (row == PATTERNS.end()) throw std::invalid_argument("estado desconocido: " + std::string(key));
  std::string text;
  const std::string_view pattern = row->second;
  std::size_t used = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    // A brace that is never closed has no end to find and is copied as plain text.
    const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      // Copying byte by byte keeps the accents and symbols whole, since in UTF-8 a brace byte
      // never occurs inside a longer character.
      text += pattern[i++];
      continue;
    }
    const std::string_view name = pattern.substr(i + 1, close - i - 1);
    // Matched by name, so the order of the arguments does not matter; of two with the same name
    // the first is taken.
    const auto arg =
        std::find_if(args.begin(), args.end(), [&](const auto& a) { return a.first == name; });
    if (arg == args.end()) {
      throw std::invalid_argument("al estado " + std::string(key) + " le falta " +
                                  std::string(name));
    }
    // The value goes straight to the output and is not scanned again, so a window title that
    // contains braces appears as it is. With seconds = 3, "esperá {seconds}s más" becomes "esperá
    // 3s más".
    text += arg->second;
    ++used;
    i = close + 1;
  }
  // Counts holes filled, not distinct names, so a pattern may name each hole only once. An extra
  // or repeated argument leaves the count short: eng_ready with one argument gives 0 against 1 and
  // throws.
  if (used != args.size()) {
    throw std::invalid_argument("el estado " + std::string(key) + " no lleva esos argumentos");
  }
  return StatusLine{std::string(key), std::move(args), std::move(text)};
}

}  // namespace tavlin
