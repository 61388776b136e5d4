// Every number the modern search is tuned by, in one place. In a tuning build
// (TORVIK_TUNE) each is a variable that the UCI session offers as a spin
// option (its name, default, least and greatest value) for SPSA; otherwise
// each is a constant.
#pragma once

#ifdef TORVIK_TUNE
#define MODERN_PARAM_STORAGE inline int
#else
#define MODERN_PARAM_STORAGE inline constexpr int
#endif

// X(name, default, min, max)
#define MODERN_SEARCH_PARAMS(X)                                                                                     \
    X(AspirationWindow, 20, 5, 100)          /* first half-width around the last score */                          \
    X(AspirationMinDepth, 4, 1, 10)          /* from this depth on */                                               \
    X(RfpMaxDepth, 8, 1, 16)                 /* reverse futility pruning */                                         \
    X(RfpMargin, 90, 20, 300)                /* per ply */                                                          \
    X(RfpImproving, 60, 0, 200)              /* less when the eval improves */                                      \
    X(RazorMaxDepth, 2, 0, 6)                /* razoring */                                                         \
    X(RazorMargin, 350, 100, 1000)           /* per ply */                                                          \
    X(NullMinDepth, 3, 1, 8)                 /* null-move pruning */                                                \
    X(NullBase, 3, 1, 6)                     /* reduction */                                                        \
    X(NullDepthDiv, 4, 2, 10)                /* one more ply of reduction per this many */                          \
    X(NullEvalDiv, 250, 50, 1000)            /* one more per this much eval above beta */                           \
    X(SeMinDepth, 8, 4, 14)                  /* singular extensions from this depth */                              \
    X(SeMargin, 24, 4, 64)                   /* the singular margin, sixteenths of a centipawn per ply */            \
    X(SeDoubleMargin, 20, 0, 100)            /* a second ply when this far below */                                 \
    X(IirMinDepth, 4, 2, 10)                 /* internal iterative reduction */                                     \
    X(LmrBase, 75, 0, 200)                   /* late-move reductions: base, hundredths */                          \
    X(LmrDivisor, 225, 100, 400)             /* hundredths: log(depth) log(moves) / this */                         \
    X(LmrHistoryDiv, 12000, 1000, 32000)     /* one ply less per this much history */                               \
    X(LmpBase, 3, 1, 10)                     /* late-move pruning: quiet moves tried at most base + d * d */        \
    X(FutilityMaxDepth, 8, 1, 16)            /* futility pruning of quiet moves */                                  \
    X(FutilityBase, 100, 0, 400)                                                                                    \
    X(FutilityMargin, 110, 20, 400)          /* per ply */                                                          \
    X(SeeQuietMargin, 60, 10, 200)           /* SEE pruning of quiet moves below -this * depth */                   \
    X(SeeCaptureMargin, 110, 20, 300)        /* of captures below -this * depth */                                  \
    X(SeePruneMaxDepth, 8, 1, 16)                                                                                   \
    X(QsDeltaMargin, 200, 50, 1000)          /* quiescence delta pruning */                                         \
    X(HistoryMax, 16384, 2048, 65536)        /* history gravity: the bound of an entry */                           \
    X(HistoryBonusMul, 160, 16, 512)         /* bonus per ply squared... */                                         \
    X(HistoryBonusMax, 1600, 256, 8192)      /* ... capped */                                                       \
    X(CorrectionMax, 64, 8, 256)             /* correction history: its bound, centipawns */                        \
    X(CorrectionWeightMax, 16, 1, 64)        /* an update's weight, 256ths per ply of depth, capped */              \
    X(CorrPawnWeight, 256, 0, 512)           /* each table's share of the correction, 256ths */                     \
    X(CorrNonPawnWeight, 192, 0, 512)                                                                               \
    X(CorrContWeight, 128, 0, 512)                                                                                  \
    X(TimeSoftPercent, 60, 20, 150)          /* of the budget: no new iteration after this */                       \
    X(TimeHardMul, 4, 1, 10)                 /* the hard limit in budgets */                                        \
    X(TmMinDepth, 5, 1, 12)                  /* the soft limit scaled by the best move from this depth */           \
    X(TmNodeShareMul, 135, 50, 300)          /* hundredths: (1.5 - its share of the nodes) * this */

namespace modern {

#define MODERN_DECLARE_PARAM(name, value, min, max) MODERN_PARAM_STORAGE name = value;
MODERN_SEARCH_PARAMS(MODERN_DECLARE_PARAM)
#undef MODERN_DECLARE_PARAM

// A parameter as a tuning build offers it.
struct TunableParam {
    const char* name;
    int* value;
    int default_value, min, max;
};

// The parameters a tuning build offers (none in a normal build).
const TunableParam* tunable_params(int& count);

// After a parameter changed: tables built from them are built again.
void params_changed();

} // namespace modern
