/** @file board_pages.h  The board's own pages, written by the server as plain HTML: the
 *  board (`/board`: the timed board or the board of all runs, a page at a time) and a
 *  page for each run (`/runs/ID`). They need no script and load nothing but the site's
 *  icon: their style is in the page, allowed by the Content-Security-Policy by its digest.
 *  Every stored text is escaped. Links are relative, so that the pages work under any
 *  prefix a proxy gives the server; the game's page is the server's root (`--site`). */
#pragma once

#include "storage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pages {

/** Text as HTML, for an element's content or an attribute's value in double quotes:
 *  & < > " ' escaped, and control characters (never part of a name) as U+FFFD. */
std::string escape(std::string_view text);

/** A survival time as the game writes it: minutes, seconds and two-millisecond steps
 *  modulo 100 ("mm.ss.tt"; src/screens/time_text.h). */
std::string timeText(uint32_t ms);

/** The Content-Security-Policy of every page: nothing from anywhere but the page's own
 *  style (by its digest) and images of the server itself, no forms, no framing. */
const std::string& securityPolicy();

/** The rows per page of /board unless `limit` says otherwise. */
constexpr int kBoardRows = 25;

struct BoardView {
    bool timed = true;      ///< the timed board, else the board of all runs
    int limit = kBoardRows; ///< rows per page (1 to 100)
    int64_t offset = 0;     ///< the first row's place, from 0
    int64_t maxOffset = 0;  ///< the deepest offset asked for that the server answers
};

/** /board: `rows` as read for the page, up to one more than `view.limit` (that one only
 *  says that a next page exists). */
std::string boardPage(const BoardView& view, const std::vector<BoardRow>& rows);

/** /runs/ID: `rank` as Storage::rank() gives it (0 for a copy, which is on no board). */
std::string runPage(const RunRow& run, int64_t rank, int boardRows, int64_t maxOffset);

/** The longest link text of a replay that /runs/ID/watch answers with a redirect; a longer
 *  one is a page with the link (browsers bound the size of an answer's head, not of a
 *  link). */
constexpr size_t kRedirectLinkLimit = 64 * 1024;

/** The game page's address, from /runs/ID/watch, that plays the replay of `linkText`
 *  (the game's link form: "#replay=" and the replay's bytes in base64url). */
std::string watchTarget(const std::string& linkText);

/** /runs/ID/watch for a replay too long for a redirect: a page with the link. */
std::string watchPage(int64_t id, const std::string& linkText);

/** A refusal as a page: its status, a title and the reason. `up` leads from the page's
 *  address to the server's root ("", "../", "../../"). */
std::string errorPage(int status, std::string_view title, std::string_view reason,
                      std::string_view up);

} // namespace pages
