/** @file board_pages.cpp  The HTML of the board's pages. */
#include "board_pages.h"

#include "crypto.h"

#include <algorithm>
#include <cstdio>

namespace pages {

namespace {

/** The pages' style: the game's page's colours and type (web/site/style.css), on a page
 *  that scrolls. */
constexpr const char* kStyle = R"(
html { background: #10141c; color: #e8ecf2; font: 16px/1.4 system-ui, sans-serif; }
body { margin: 0 auto; max-width: 46em; padding: 16px 16px 40px; }
a { color: #9cc4ee; }
header { display: flex; flex-wrap: wrap; gap: 8px 20px; align-items: baseline; justify-content: space-between; }
header .site { color: #e8ecf2; font-weight: 600; text-decoration: none; font-size: 18px; }
h1 { margin: 20px 0 6px; font-size: 24px; font-weight: 600; }
p { margin: 8px 0; }
.said { color: #c9d6e3; }
.muted { color: #8795a6; font-size: 14px; }
nav.boards { display: flex; gap: 10px; margin: 14px 0 10px; }
nav.boards a { padding: 6px 14px; border: 2px solid #3a4658; border-radius: 12px; background: #1c2432; color: #e8ecf2; text-decoration: none; }
nav.boards a[aria-current="page"] { border-color: #4b7bb0; background: #23384f; font-weight: 600; }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
th { padding: 4px 8px; color: #c9d6e3; font-weight: 600; text-align: left; border-bottom: 1px solid #3a4658; }
td { padding: 5px 8px; text-align: left; border-bottom: 1px solid #1c2432; }
td.rank, td.time, th.rank, th.time { text-align: right; }
td.name { white-space: pre; font-family: ui-monospace, monospace; }
td.note, td.when { color: #8795a6; font-size: 14px; }
td.empty { color: #8795a6; text-align: center; padding: 18px 8px; }
a.watch { display: inline-block; padding: 3px 12px; border: 2px solid #4b7bb0; border-radius: 10px; background: #23384f; color: #fff; text-decoration: none; font-weight: 600; }
a.watch.large { padding: 10px 26px; border-radius: 16px; font-size: 20px; }
nav.pages { display: flex; gap: 16px; align-items: baseline; justify-content: center; margin-top: 14px; color: #8795a6; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 6px 18px; margin: 18px 0; }
dt { color: #c9d6e3; }
dd { margin: 0; font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
dd.name { white-space: pre; font-family: ui-monospace, monospace; }
.actions { display: flex; flex-wrap: wrap; gap: 12px 24px; align-items: center; margin: 18px 0; }
@media (max-width: 600px) {
  body { padding: 12px 10px 32px; }
  th, td { padding: 5px 4px; }
  .when { display: none; }
}
)";

// Packs three bytes at a time into one 24-bit number and writes it as four 6-bit digits. A short
// last group is filled with zero bits, and '=' takes the place of the digits it lacks: the single
// byte 0x4D gives v = 0x4D0000 and so "TQ==". A 32-byte digest makes ten full groups and one of
// two bytes, which is 44 characters ending in one '='.
std::string base64(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | (i + 1 < size ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < size ? bytes[i + 2] : 0);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kDigits[v & 63] : '=';
    }
    return out;
}

std::string number(int64_t n) { return std::to_string(n); }

/** "2025-05-20 12:34 UTC" */
std::string whenText(int64_t ms)
{
    std::string iso = isoTime(ms);
    // Both the write to iso[10] and the cut at 16 need this much text; anything shorter is shown
    // as it came.
    if (iso.size() < 16) return iso;
    iso[10] = ' ';
    return iso.substr(0, 16) + " UTC";
}

// The attribute carries the full time for programs, the content the shortened one for readers.
std::string timeElement(int64_t ms)
{
    return "<time datetime=\"" + escape(isoTime(ms)) + "\">" + escape(whenText(ms)) + "</time>";
}

/** The head of a page and its header, up to the main content. */
std::string open(std::string_view title, std::string_view up)
{
    // At the root an empty address would be the page itself: "./" is the game's page.
    const std::string u = up.empty() ? std::string("./") : std::string(up);
    // The title is escaped in here, so callers pass it raw; escaping it beforehand would show
    // "&amp;" on the page. The prefix goes into the addresses as it stands, so it has to be a
    // plain relative path such as "../".
    std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<meta name=\"color-scheme\" content=\"dark\">\n"
                       "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
    html += escape(title);
    html += " - Vemra Ball</title>\n<link rel=\"icon\" type=\"image/png\" href=\"" + u +
            "icons/icon-32.png\">\n<style>";
    // The style must sit between its tags byte for byte as securityPolicy() hashes it. Even one
    // added space or newline would change the digest, and the browser would then drop the style.
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<header><a class=\"site\" href=\"" + u +
            "\">Vemra Ball</a><span><a href=\"" + u +
            "board\">The online board</a> &middot; <a href=\"" + u +
            "\">Play the game</a></span></header>\n<main>\n";
    return html;
}

// Ends the elements that open() leaves open, so a page is open(), its content, then this.
const char* kClose = "</main>\n</body>\n</html>\n";

/** The address of the board page that holds a run of this rank, from `up`. */
std::string boardPageOf(bool timed, int64_t rank, int rows, int64_t maxOffset,
                        const std::string& up)
{
    // Integer division rounds down to the first row of the page: with 25 rows, rank 25 gives
    // offset 0, rank 26 gives 25 and rank 60 gives 50. This needs rank >= 1 and rows >= 1. The
    // address names no limit, so `rows` has to be the page size that /board uses by itself.
    const int64_t offset = (rank - 1) / rows * rows;
    // An empty result means that the server would not answer for a page this deep; runPage() then
    // names the board without a link.
    if (offset > maxOffset) return "";
    std::string query;
    if (!timed) query += "timed=false";
    // The separator is already written as HTML because the result goes straight into an href: rank
    // 60 on the board of all runs, from "../", gives "../board?timed=false&amp;offset=50".
    if (offset > 0) query += std::string(query.empty() ? "" : "&amp;") + "offset=" + number(offset);
    return up + "board" + (query.empty() ? "" : "?" + query);
}

/** A /board address of the view with another offset. */
std::string boardAddress(const BoardView& view, int64_t offset)
{
    // Only what differs from the defaults is named, so the first timed page is plain "board". A
    // view of all runs with limit 10 at offset 20 gives
    // "board?timed=false&amp;limit=10&amp;offset=20". The result is escaped already and must not
    // go through escape() again.
    std::string query;
    const auto add = [&](const std::string& part) {
        query += (query.empty() ? "?" : "&amp;") + part;
    };
    if (!view.timed) add("timed=false");
    if (view.limit != kBoardRows) add("limit=" + number(view.limit));
    if (offset > 0) add("offset=" + number(offset));
    return "board" + query;
}

} // namespace

// Works byte by byte in one pass, so the '&' of an entity it has just written is not escaped
// again. Bytes of 0x80 and above pass through, which keeps UTF-8 sequences whole.
std::string escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // The cast matters where char is signed: without it the bytes of UTF-8 letters would be
        // negative, count as below 0x20 and be replaced. Tab and newline are kept, a carriage
        // return is not.
        default:
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7f)
                out += "&#xFFFD;";
            else
                out += c;
        }
    }
    return out;
}

// The last field counts two-millisecond steps, so it runs through 00 to 99 five times a second.
// For 83456 ms the fields are 1 minute, 83 % 60 = 23 seconds and 41728 % 100 = 28, written
// "01.23.28". Minutes wrap at 65536 through uint16_t; the longest text has five digits there and
// fits the buffer with room to spare.
std::string timeText(uint32_t ms)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02u.%02u.%02u", unsigned(uint16_t(ms / 60000u)),
                  unsigned(uint16_t((ms / 1000u) % 60u)), unsigned(uint16_t((ms / 2u) % 100u)));
    return text;
}

// Built once, on the first call, and then shared; C++ makes the initialisation of a local static
// wait for one thread. The digest is computed from kStyle itself, so an edit of the style needs no
// change here.
const std::string& securityPolicy()
{
    static const std::string policy = [] {
        const Digest digest = sha256(kStyle);
        return "default-src 'none'; style-src 'sha256-" + base64(digest.data(), digest.size()) +
               "'; img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    }();
    return policy;
}

// Builds the page from top to bottom in one string. Its links are relative to /board, one level
// below the root, which is why open() gets an empty prefix and a run is "runs/ID".
std::string boardPage(const BoardView& view, const std::vector<BoardRow>& rows)
{
    std::string html = open(view.timed ? "The timed board" : "The board of all runs", "");
    html += "<h1>The online board</h1>\n";
    html += "<p class=\"said\">Every run here was played again by the server from its replay. ";
    html += view.timed ? "A timed run took at least its game's time on the server's clock "
                         "while it was played."
                       : "Runs played offline, or sent without a valid token, are here too, "
                         "marked untimed.";
    html += "</p>\n<nav class=\"boards\" aria-label=\"Boards\">";
    // aria-current marks the chosen board for assistive software and is also what the style's
    // selector highlights. Both links leave out limit and offset, so switching boards starts at
    // the first page.
    html += std::string("<a href=\"board\"") + (view.timed ? " aria-current=\"page\"" : "") +
            ">Timed runs</a>";
    html += std::string("<a href=\"board?timed=false\"") +
            (view.timed ? "" : " aria-current=\"page\"") + ">All runs</a></nav>\n";

    // The caller may read one row more than the page shows. With a limit of 25 and 26 rows read,
    // 25 are shown and the last one only tells `next` that there is more.
    const size_t shown = std::min(rows.size(), size_t(view.limit));
    html += "<table>\n<caption hidden>";
    html += view.timed ? "Timed runs" : "All runs";
    html += "</caption>\n<thead><tr><th class=\"rank\" scope=\"col\">Rank</th><th "
            "scope=\"col\">Name</th><th class=\"time\" scope=\"col\">Time</th><th "
            "scope=\"col\">Timed</th><th class=\"when\" scope=\"col\">When</th><th "
            "scope=\"col\"><span hidden>Watch</span></th></tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < shown; ++i) {
        const BoardRow& row = rows[i];
        const std::string id = number(row.id);
        // The rank is the row's place on the whole board: with offset 25 the first row here is 26.
        html += "<tr><td class=\"rank\">" + number(view.offset + int64_t(i) + 1) +
                ".</td><td class=\"name\"><a href=\"runs/" + id + "\">" + escape(row.name) +
                "</a></td><td class=\"time\">" + escape(timeText(row.score)) +
                "</td><td class=\"note\">" + (row.timed ? "timed" : "untimed") +
                "</td><td class=\"when\">" + timeElement(row.submittedMs) +
                "</td><td><a class=\"watch\" href=\"./#run=" + id + "\">Watch</a></td></tr>\n";
    }
    if (shown == 0) {
        html += "<tr><td class=\"empty\" colspan=\"6\">";
        // An empty page past the start can come from an offset beyond the last run, so it offers
        // the way back; at offset 0 the board itself is empty.
        if (view.offset > 0)
            html += "No runs this far down. <a href=\"" + boardAddress(view, 0) +
                    "\">The first page</a>";
        else
            html += view.timed ? "No timed runs yet" : "No runs yet";
        html += "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n";

    const bool previous = view.offset > 0;
    const int64_t nextOffset = view.offset + view.limit;
    // Two conditions: the extra row shows that more runs exist, and the next offset must be one
    // the server answers. Without the second, the deepest page would link to a refusal.
    const bool next = rows.size() > size_t(view.limit) && nextOffset <= view.maxOffset;
    if (previous || next || shown > 0) {
        html += "<nav class=\"pages\" aria-label=\"Pages\">";
        // The offset need not be a multiple of the limit: from offset 10 with a limit of 25 the
        // subtraction gives -15, which std::max turns into the first page.
        if (previous)
            html += "<a rel=\"prev\" href=\"" +
                    boardAddress(view, std::max<int64_t>(0, view.offset - view.limit)) +
                    "\">Better runs</a>";
        if (shown > 0)
            html += "<span>" + number(view.offset + 1) + " to " +
                    number(view.offset + int64_t(shown)) + "</span>";
        if (next)
            html += "<a rel=\"next\" href=\"" + boardAddress(view, nextOffset) + "\">More runs</a>";
        html += "</nav>\n";
    }
    html += "<p class=\"muted\">Watch plays a run in the game's page. The board as data: <a "
            "href=\"api/board\">api/board</a> (docs/scores-api.md).</p>\n";
    html += kClose;
    return html;
}

// The page lives at /runs/ID, so "../" leads to the root while a bare number is the address of
// another run. The name is stored text: it goes raw to open(), which escapes the title, and
// through escape() wherever it is written here.
std::string runPage(const RunRow& run, int64_t rank, int boardRows, int64_t maxOffset)
{
    const std::string id = number(run.id);
    std::string html = open("Run " + id + ": " + run.name, "../");
    html += "<h1>Run " + id + ": <span class=\"name\">" + escape(run.name) + "</span> " +
            escape(timeText(run.score)) + "</h1>\n";
    html += "<div class=\"actions\"><a class=\"watch large\" href=\"../#run=" + id +
            "\">Watch</a><a href=\"../api/runs/" + id +
            "/replay\" download>Download "
            "its replay</a> <span class=\"muted\">(vemraball-run-" +
            id + ".vbr, " + number(run.replayBytes) + " bytes)</span></div>\n";
    html += "<dl>\n<dt>Name</dt><dd class=\"name\">" + escape(run.name) + "</dd>\n";
    html += "<dt>Time</dt><dd>" + escape(timeText(run.score)) + " (" + number(run.score) +
            " ms survived)</dd>\n";
    html += "<dt>Timed</dt><dd>";
    html += run.timed ? "yes: its game's time passed on the server's clock while it was played"
                      : "no: sent without a token the server gave as its game started";
    html += "</dd>\n<dt>Place</dt><dd>";
    // A copy is checked before the rank, so that it points at the run it repeats whatever rank was
    // passed.
    if (run.duplicateOf) {
        html += "on no board: a copy of the game of <a href=\"" + number(*run.duplicateOf) +
                "\">run " + number(*run.duplicateOf) + "</a>";
    } else if (rank > 0) {
        // The link leads to the page of the board that holds this rank, of the timed board for a
        // timed run; past maxOffset there is no such page and the place is plain text.
        const std::string page = boardPageOf(run.timed, rank, boardRows, maxOffset, "../");
        const std::string board = run.timed ? "on the timed board" : "on the board of all runs";
        html += number(rank) + " " +
                (page.empty() ? board : "<a href=\"" + page + "\">" + board + "</a>");
    } else {
        html += "on no board";
    }
    html += "</dd>\n<dt>Sent</dt><dd>" + timeElement(run.submittedMs) + "</dd>\n";
    html += "<dt>Game time</dt><dd>" + number(run.gameTime) + " ms</dd>\n";
    html += "<dt>Passes</dt><dd>" + number(run.passes) + " of the main loop, played again</dd>\n";
    html += "<dt>Last frame</dt><dd>" + escape(run.frameHash) + " (FNV-1a)</dd>\n";
    html += "<dt>Simulation</dt><dd>version " + number(run.version) + "</dd>\n</dl>\n";
    html += "<p class=\"muted\">As data: <a href=\"../api/runs/" + id + "\">api/runs/" + id +
            "</a>.</p>\n";
    html += kClose;
    return html;
}

// From /runs/ID/watch, "../../" is the root. The replay travels behind '#', in the fragment, which
// browsers do not send to the server.
std::string watchTarget(const std::string& linkText) { return "../../#replay=" + linkText; }

// Addresses here start from /runs/ID/watch: "../" followed by the number is the run's own page,
// and "../../" is the root.
std::string watchPage(int64_t id, const std::string& linkText)
{
    const std::string n = number(id);
    std::string html = open("Watch run " + n, "../../");
    html += "<h1>Watch run " + n +
            "</h1>\n<p class=\"said\">This replay is long: open it with "
            "the link below, or download it and open it in the game's page with \"Watch a "
            "replay file\".</p>\n<div class=\"actions\"><a class=\"watch large\" href=\"" +
            escape(watchTarget(linkText)) + "\">Watch</a><a href=\"../../api/runs/" + n +
            "/replay\" download>Download its replay</a><a href=\"../" + n +
            "\">The run</a></div>\n";
    html += kClose;
    return html;
}

// The title and reason are passed raw and escaped here. `up` has to match the depth of the address
// that was refused, or the links and the icon would point to the wrong place.
std::string errorPage(int status, std::string_view title, std::string_view reason,
                      std::string_view up)
{
    std::string html = open(title, up);
    html += "<h1>" + escape(title) + "</h1>\n<p class=\"said\">" + escape(reason) + " (" +
            number(status) + ")</p>\n<p><a href=\"" + std::string(up) +
            "board\">The online board</a></p>\n";
    html += kClose;
    return html;
}

} // namespace pages
