// Turns the screen model into the bytes that bring a terminal from the frame it shows to the next.
// Pure: it keeps its own copy of what the terminal shows and never touches a file descriptor.
// The sequences it sends are listed in terminal/sequences.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_model.hpp"
#include "terminal/glyph_encoding.hpp"
#include "terminal/sequences.hpp"

namespace zandrel {

// SGR numbers of a PC palette index.
int ansi_foreground(int pc_index);
int ansi_background(int pc_index);

// The UTF-8 bytes of a code page 437 glyph.
std::string_view glyph_utf8(std::uint8_t glyph);

class FrameRenderer {
public:
    using Frame = std::array<ScreenModel::Row, SCREEN_ROWS>;

    // Appends to `out` the bytes that make the terminal show `screen`: nothing when nothing
    // changed. A terminal whose content is unknown is erased and drawn anew; after a clear the
    // cheaper of that and the cells that differ from what the terminal shows is sent (the cursor
    // placed anew either way), unless a child has written since the last erase; a scroll
    // of the text window scrolls the terminal's region and sends only the new rows. Rows whose
    // stamp is the one they were drawn at are passed over without a look.
    void render(const ScreenModel& screen, std::string& out);
    std::string render(const ScreenModel& screen);

    // Nothing about the terminal is known (start, resize, a notice drawn over it): the next frame
    // repaints everything.
    void invalidate();

    // The terminal's output turns a line feed into carriage return and line feed (the usual
    // setting), so a move down to column 1 needs no carriage return of its own. Off unless set.
    void set_line_feed_returns(bool returns) { line_feed_returns_ = returns; }

    // How glyphs are sent from the next frame on (UTF-8 unless set); the next frame repaints.
    void set_glyph_encoding(const GlyphEncoding& encoding);
    // The sequences that set the cursor's shape (DECSCUSR unless set): the terminal's type
    // chooses them (terminal_sequence::cursor_shapes_for). The next frame sends the shape again.
    void set_cursor_shapes(const terminal_sequence::CursorShapes& shapes);
    const terminal_sequence::CursorShapes& cursor_shapes() const { return cursor_shapes_; }
    // The bytes that give the terminal its ASCII set back (empty when the encoding never leaves it),
    // for text written beside the frames.
    std::string_view ascii_set_sequence() const;

    // Lends the terminal to a child: appends the bytes that leave it as a shell expects it (the
    // whole screen as scroll region, default colours and cursor shape, the cursor shown at
    // `cursor`), and forgets colours, cursor and region. The copy of the last frame stays, so
    // later frames leave the child's text alone wherever the model does not change.
    void release(CursorPosition cursor, std::string& out);
    // The terminal is back from the child, with the cursor hidden and, when the terminal told
    // it, at `cursor`.
    void reclaim(std::optional<CursorPosition> cursor);

    // The bytes that end the program's use of the terminal: like release, with the cursor at
    // column 1 of a fresh line below the program's output, so that the shell's prompt overwrites
    // nothing. Empty before the first frame: the terminal is still as the program found it.
    std::string end_sequence() const;
    // What end_sequence() changes with from frame to frame: whether a frame was sent, and where
    // the end leaves the cursor.
    struct EndPlace {
        bool drawn;
        CursorPosition cursor;
        friend bool operator==(const EndPlace&, const EndPlace&) = default;
    };
    EndPlace end_place() const { return {drawn_, end_position()}; }

    // What the renderer believes the terminal shows.
    const Frame& shown() const { return shown_; }

private:
    // A cleared model drawn as the cheaper of an erase and repaint, or the changes alone.
    [[gnu::noinline]] void render_after_clear(const ScreenModel& screen, std::string& out);
    void render_frame(const ScreenModel& screen, bool repaint, std::string& out);
    void forget_stamps() { drawn_stamps_.fill(0); }
    void ensure_region(std::string& out);
    void repaint_background(const ScreenModel& screen, std::string& out);
    void scroll_region(int rows, std::string& out);
    void draw_changes(const ScreenModel& screen, std::string& out);
    void draw_row(const ScreenModel& screen, int row, int first, int last, std::string& out);
    void go_to(const ScreenModel& screen, CursorPosition target, std::string& out);
    bool gap_is_cheap(const ScreenModel& screen, int row, int from, int to, std::size_t move_cost) const;
    void write_cell(int row, int column, Cell cell, std::string& out);
    void set_pen(Cell cell, std::string& out);
    void select_set(bool line_drawing, std::string& out);
    // A move of the cursor: which way, by how many (columns or rows), and its bytes.
    struct Move {
        enum class Kind { None, Absolute, Right, Left, Backspaces, ReturnRight, LineFeeds };
        Kind kind;
        int count;
        std::size_t cost;
    };
    Move plan_move(CursorPosition target) const;
    void append_move(const Move& move, CursorPosition target, std::string& out) const;
    void place_cursor(const ScreenModel& screen, std::string& out);
    CursorPosition end_position() const;

    GlyphEncoding encoding_ = GlyphEncoding::utf8();
    terminal_sequence::CursorShapes cursor_shapes_ = terminal_sequence::DECSCUSR_CURSOR_SHAPES;
    // Whether the terminal's G0 is the line-drawing set; unknown after a child or an invalidation.
    std::optional<bool> line_drawing_;
    Frame shown_{};
    // The model's stamp of each row when shown_ last took it; 0 where shown_ was changed since.
    std::array<std::uint64_t, SCREEN_ROWS> drawn_stamps_{};
    bool line_feed_returns_ = false;
    bool content_known_ = false;
    // A child had the terminal since the last erase: its text is on the screen where the model
    // did not change, and a clear of the model must erase it.
    bool foreign_text_ = false;
    bool drawn_ = false;  // a frame was sent: the terminal is no longer as the program found it
    std::uint64_t scroll_count_ = 0;
    std::uint64_t clear_count_ = 0;
    bool region_set_ = false;
    std::optional<ColorPair> pen_;
    // Where the terminal's cursor is; after a write into column 80 it waits to wrap, so only a
    // carriage return or an absolute move may follow.
    std::optional<CursorPosition> at_;
    bool wrap_pending_ = false;
    std::optional<bool> cursor_shown_;
    std::optional<CursorShape> shape_;
    // The model's cursor at the last frame: where the program's output ends.
    CursorPosition model_cursor_{};
    bool model_row_full_ = false;
};

}  // namespace zandrel
