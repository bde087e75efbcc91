// The page's pacing: how far the show runs ahead of its music.
#include "platform/web/WebPacer.h"

namespace velmora {

TWebPacer::TStep TWebPacer::Decide(double nowMs, double aheadMs, bool picturesFull) const {
  if (picturesFull || aheadMs >= AheadMs) return TStep::Wait;
  const double workMs = nowMs - ResumedAt;
  if (workMs >= MaxBurstMs) return TStep::Wait;
  if (aheadMs < LowMs) return TStep::Go;
  return workMs < SliceMs ? TStep::Go : TStep::Wait;
}

}  // namespace velmora
