// Move encoding, bit helpers and the move list.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <sstream>

#include "core/move.h"
#include "core/util.h"

namespace {

// Pins down the contracts of the small core types: how a move stores its fields, what equality and
// the castling predicates look at, the bit helpers, the text forms and the bounded move list. Most
// tests run a table of cases through one loop, with a trace naming the case where the values alone
// would not. Squares are plain numbers, a1 = 0 to h8 = 63. The field test reads moves back through
// a helper that compares them with plain ints, while the byte test compares raw storage.
struct Fields {
    int from, to, color, kind, capture, promote, en_passant;
};

// Compares after converting to int, so a field too narrow for its value, or one that reads a
// negative value back as positive, shows up as a mismatch.
void expect_fields(const Move& m, const Fields& f)
{
    EXPECT_EQ(int(m.from), f.from);
    EXPECT_EQ(int(m.to), f.to);
    EXPECT_EQ(int(m.color), f.color);
    EXPECT_EQ(int(m.kind), f.kind);
    EXPECT_EQ(int(m.capture), f.capture);
    EXPECT_EQ(int(m.promote), f.promote);
    EXPECT_EQ(int(m.en_passant), f.en_passant);
}

} // namespace

TEST(CoreTypes, MoveFieldsReadBackWithSignExtension)
{
    // Squares are rank * 8 + file: e5 is 4 * 8 + 4 = 36 and d6 is 5 * 8 + 3 = 43. The first entry
    // has to stay first, because it is used again below as the expected content of NULL_MOVE.
    const Fields cases[] = {
        {0, 0, NULL_COLOR, NULL_KIND, NULL_KIND, NULL_KIND, 0}, // NULL_MOVE's values
        {12, 28, WHITE, PAWN, NULL_KIND, NULL_KIND, 0},         // e2-e4
        {36, 43, WHITE, PAWN, PAWN, NULL_KIND, 1},              // e5xd6 en passant
        {52, 60, WHITE, PAWN, ROOK, QUEEN, 0},                  // e7xe8=Q (as built, not as legal)
        {60, 62, BLACK, KING, NULL_KIND, NULL_KIND, 0},         // black castles king side
        {63, 0, BLACK, QUEEN, KNIGHT, NULL_KIND, 0},            // highest square numbers
    };
    for (const Fields& f : cases) {
        SCOPED_TRACE(testing::Message() << f.from << "-" << f.to);
        expect_fields(Move(f.from, f.to, f.color, f.kind, f.capture, f.promote, f.en_passant), f);
    }
    expect_fields(NULL_MOVE, cases[0]);
    EXPECT_EQ(sizeof(Move), 8u);

    // The accessors give the enumerations back.
    const Move ep(36, 43, WHITE, PAWN, PAWN, NULL_KIND, 1);
    EXPECT_EQ(ep.mover(), WHITE);
    EXPECT_EQ(ep.piece(), PAWN);
    EXPECT_EQ(ep.captured(), PAWN);
    EXPECT_EQ(ep.promotion(), NULL_KIND);
    EXPECT_TRUE(ep.is_capture());
    EXPECT_TRUE(ep.en_passant);
    EXPECT_FALSE(Move(12, 28, WHITE, PAWN, NULL_KIND, NULL_KIND, 0).is_capture());
}

TEST(CoreTypes, EveryBitOfAMoveIsDefined)
{
    // Built over garbage or over zeros, and copied through a move list, a move
    // has the same bytes: moves can be compared and hashed as plain values.
    alignas(Move) unsigned char ones[sizeof(Move)], zeros[sizeof(Move)];
    // Opposite fills expose any bit the constructor leaves unwritten: it would stay 1 in one
    // buffer and 0 in the other, and the byte comparison would fail.
    std::memset(ones, 0xFF, sizeof ones);
    std::memset(zeros, 0, sizeof zeros);
    // Placement new builds the moves inside the prepared buffers, so the fill pattern is what lies
    // underneath; the buffers are local and nothing is to be deleted.
    const Move* a = new (ones) Move(36, 43, WHITE, PAWN, PAWN, NULL_KIND, 1);
    const Move* b = new (zeros) Move(36, 43, WHITE, PAWN, PAWN, NULL_KIND, 1);
    EXPECT_EQ(std::memcmp(a, b, sizeof(Move)), 0);
    new (ones) Move();
    new (zeros) Move();
    EXPECT_EQ(std::memcmp(ones, zeros, sizeof(Move)), 0);

    MoveVector mv;
    // b still points into zeros, which by now holds the default-constructed move, so that is the
    // move pushed and compared.
    mv.push(*b);
    EXPECT_EQ(std::memcmp(&mv[0], b, sizeof(Move)), 0);
}

TEST(CoreTypes, MoveEqualityLooksAtFromToAndPromotionOnly)
{
    const Move base(52, 60, WHITE, PAWN, NULL_KIND, QUEEN, 0);
    struct Case {
        Move other;
        bool equal;
    } cases[] = {
        {Move(52, 60, WHITE, PAWN, ROOK, QUEEN, 0), true},        // capture differs
        {Move(52, 60, WHITE, KING, NULL_KIND, QUEEN, 0), true},   // kind differs
        {Move(52, 60, BLACK, PAWN, NULL_KIND, QUEEN, 0), true},   // colour differs
        {Move(52, 60, WHITE, PAWN, NULL_KIND, QUEEN, 1), true},   // en-passant flag differs
        {Move(52, 60, WHITE, PAWN, NULL_KIND, KNIGHT, 0), false}, // promotion differs
        {Move(52, 60, WHITE, PAWN, NULL_KIND, NULL_KIND, 0), false},
        {Move(52, 61, WHITE, PAWN, NULL_KIND, QUEEN, 0), false},
        {Move(51, 60, WHITE, PAWN, NULL_KIND, QUEEN, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.other.kind) << " promote " << int(c.other.promote)
                                        << " to " << int(c.other.to));
        // Both operators are checked on every case, so that they cannot drift apart.
        EXPECT_EQ(base == c.other, c.equal);
        EXPECT_EQ(base != c.other, !c.equal);
    }
    // Any a1-a1 move without promotion counts as NULL_MOVE.
    EXPECT_EQ(Move(0, 0, WHITE, ROOK, PAWN, NULL_KIND, 1), NULL_MOVE);
    // A promotion is enough to tell a move apart from NULL_MOVE even when both squares are 0.
    EXPECT_NE(Move(0, 0, WHITE, PAWN, NULL_KIND, QUEEN, 0), NULL_MOVE);
}

TEST(CoreTypes, CastlePredicates)
{
    struct Case {
        Move m;
        bool kingside, queenside;
    } cases[] = {
        {Move(4, 6, WHITE, KING, NULL_KIND, NULL_KIND, 0), true, false},
        {Move(4, 2, WHITE, KING, NULL_KIND, NULL_KIND, 0), false, true},
        {Move(60, 62, BLACK, KING, NULL_KIND, NULL_KIND, 0), true, false},
        {Move(60, 58, BLACK, KING, NULL_KIND, NULL_KIND, 0), false, true},
        {Move(4, 6, BLACK, KING, NULL_KIND, NULL_KIND, 0), false, false},   // e1-g1 by a black king
        {Move(60, 58, WHITE, KING, NULL_KIND, NULL_KIND, 0), false, false}, // e8-c8 by a white king
        {Move(4, 6, WHITE, ROOK, NULL_KIND, NULL_KIND, 0), false, false},   // a rook e1-g1
        {Move(4, 2, WHITE, QUEEN, NULL_KIND, NULL_KIND, 0), false, false},
        {Move(4, 5, WHITE, KING, NULL_KIND, NULL_KIND, 0), false, false},
        {Move(5, 7, WHITE, KING, NULL_KIND, NULL_KIND, 0), false, false},
    };
    // Castling is recognised from the move alone, without a board: a king going from its own
    // colour's e-file home square to the g-file or c-file. White needs 4 to 6 or 4 to 2, black 60
    // to 62 or 60 to 58; the same squares with the other colour or another piece do not count.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m.from << "-" << c.m.to << " colour " << int(c.m.color) << " kind "
                                        << int(c.m.kind));
        EXPECT_EQ(is_castle_kingside(c.m), c.kingside);
        EXPECT_EQ(is_castle_queenside(c.m), c.queenside);
    }
}

TEST(CoreTypes, BitHelpers)
{
    struct Case {
        Bitboard b;
        int lsb, count;
    } cases[] = {
        {0, -1, 0},
        {1, 0, 1},
        {Bitboard(1) << 63, 63, 1},
        {~Bitboard(0), 0, 64},
        {0x00FF000000000000ULL, 48, 8},
        {0x8000000000000100ULL, 8, 2},
    };
    // An empty board has no lowest bit and must give -1, outside the range 0 to 63. In
    // 0x8000000000000100 bits 8 and 63 are set, so the lowest is 8 and the count 2.
    for (const Case& c : cases) {
        EXPECT_EQ(lsb_index(c.b), c.lsb) << std::hex << c.b;
        EXPECT_EQ(pop_count(c.b), c.count) << std::hex << c.b;
    }
}

TEST(CoreTypes, ColorsAndKindsAsText)
{
    EXPECT_EQ(other_color(WHITE), BLACK);
    EXPECT_EQ(other_color(BLACK), WHITE);

    const struct {
        Kind k;
        char letter;
        const char* name;
    } kinds[] = {{PAWN, 'P', "PAWN"},     {ROOK, 'R', "ROOK"},   {KNIGHT, 'N', "KNIGHT"},       {BISHOP, 'B', "BISHOP"},
                 {QUEEN, 'Q', "QUEEN"},   {KING, 'K', "KING"},   {NULL_KIND, '?', "NULL_KIND"}};
    for (const auto& k : kinds) {
        EXPECT_EQ(to_char(k.k), k.letter);
        // A new stream for each kind keeps the names from running together.
        std::ostringstream os;
        os << k.k;
        EXPECT_EQ(os.str(), k.name);
    }
    std::ostringstream os;
    // The separators make the empty text of NULL_COLOR visible: nothing stands between the last
    // two bars.
    os << WHITE << '|' << BLACK << '|' << NULL_COLOR << '|';
    EXPECT_EQ(os.str(), "WHITE|BLACK||");
}

TEST(CoreTypes, MoveVectorAppendsInOrder)
{
    MoveVector mv;
    EXPECT_EQ(mv.count, 0);
    EXPECT_TRUE(mv.empty());
    // Fills the list exactly to capacity. From takes the low six bits of i and to takes bits 2 to
    // 7, so no two of the moves are equal; the last, i = 255, gives 63 and 255 >> 2 = 63.
    for (int i = 0; i < MoveVector::CAPACITY; ++i)
        mv.push(Move(i & 63, (i >> 2) & 63, WHITE, KNIGHT, NULL_KIND, NULL_KIND, 0));
    EXPECT_EQ(mv.count, 256);
    EXPECT_EQ(mv[255], Move(63, 63, WHITE, KNIGHT, NULL_KIND, NULL_KIND, 0));
    EXPECT_EQ(mv.end() - mv.begin(), 256);
    // After clearing, begin and end must meet again, so a loop over the list runs zero times.
    mv.clear();
    EXPECT_EQ(mv.count, 0);
    EXPECT_EQ(mv.begin(), mv.end());
}

TEST(CoreTypesDeathTest, MoveVectorGuardsItsBounds)
{
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // bare fork, which is more dependable if other threads exist. The patterns below are matched
    // against what the child writes to standard error. The first case fails on push number 257;
    // the second reads index 1 with count 1, inside the array but past the moves stored.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Appending past 256 moves stops the program instead of writing past the array.
    EXPECT_DEATH(
        {
            MoveVector mv;
            for (int i = 0; i <= MoveVector::CAPACITY; ++i)
                mv.push(NULL_MOVE);
        },
        "Assertion failed: count < CAPACITY, file .*move.h, line [0-9]+");
    // Reading beyond count is refused as well.
    EXPECT_DEATH(
        {
            MoveVector mv;
            mv.push(NULL_MOVE);
            static_cast<void>(mv[1]);
        },
        "Assertion failed: i < count");
}
