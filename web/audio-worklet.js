// The show's music on the audio thread. The page mixes it ahead, 1/60 s a
// flip, and sends it here in blocks that carry their place in the music (the
// sample frame they begin at); this plays them back to back from its own
// queue, so that nothing the page's main thread does breaks the sound while
// the queue lasts. It reports to the page how far it has played.
//
// Messages from the page: { frame, left, right } a block (two Float32Arrays);
// { skipTo } drop the music before that frame (it was due while the context
// did not run); { end: true } nothing more comes: play out what is left.
// Reports to the page: { played, at, queued, playing, dry }: the music's frame
// after the last one played, the context's frame at that moment, the frames
// still queued, whether it plays (false while it fills its queue), and how
// often it has run dry. Frames are the music's (44100 a second); the context
// frame `at` is counted at the music's rate too.
//
// A context that runs at another rate (a browser that keeps to its sound
// device's rate) gets the music resampled here, by linear interpolation; at
// the music's own rate the samples pass unchanged.
'use strict';

// Frames between two reports: about 23 ms.
const ReportFrames = 1024;

class VelmoraMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = (options && options.processorOptions) || {};
    // Queued music needed before playing, at the start and after running dry.
    this.startFrames = settings.startFrames || 0;
    // Music frames per output frame, and how far the output is past the
    // music's frame `played` (0 to 1) while resampling.
    this.step = (settings.musicRate || sampleRate) / sampleRate;
    this.phase = 0;
    this.blocks = [];   // { frame, left, right }, in order
    this.offset = 0;    // frames of blocks[0] already played
    this.queued = 0;    // frames in blocks, less offset
    this.played = 0;    // the music's frame after the last one played
    this.at = 0;        // the context's frame after that one
    this.skipTo = 0;
    this.playing = false;
    this.dry = 0;
    this.ending = false;
    this.stopped = false;
    this.sinceReport = 0;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.left) {
      this.blocks.push(message);
      this.queued += message.left.length;
    }
    if (message.skipTo !== undefined) {
      this.skipTo = Math.max(this.skipTo, message.skipTo);
      this.skip();
    }
    if (message.end) this.ending = true;
    if (message.stop) this.stopped = true;
  }

  // Drops what lies before skipTo.
  skip() {
    while (this.blocks.length) {
      const block = this.blocks[0];
      const start = block.frame + this.offset;
      if (start >= this.skipTo) return;
      const drop = Math.min(this.skipTo - start, block.left.length - this.offset);
      this.offset += drop;
      this.queued -= drop;
      this.played = start + drop;
      if (this.offset === block.left.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
  }

  report() {
    this.sinceReport = 0;
    this.port.postMessage({ played: this.played, at: this.at, queued: this.queued, playing: this.playing,
                            dry: this.dry });
  }

  // Fills the output between the music's frames, as far as the queue goes;
  // returns the output frames filled. The last frame of the music, once
  // nothing more comes, is held for its share of the output.
  resample(left, right) {
    let i = 0;
    while (i < left.length) {
      while (this.phase >= 1 && this.queued > 0) {
        this.phase -= 1;
        ++this.offset;
        --this.queued;
        this.played = this.blocks[0].frame + this.offset;
        if (this.offset === this.blocks[0].left.length) {
          this.blocks.shift();
          this.offset = 0;
        }
      }
      if (this.queued === 0) break;
      const block = this.blocks[0];
      const at = this.offset;
      let next = block, nextAt = at + 1;
      if (nextAt === block.left.length) {
        next = this.blocks[1];
        nextAt = 0;
        if (!next) {
          if (!this.ending) break;
          next = block;
          nextAt = at;
        }
      }
      left[i] = block.left[at] + (next.left[nextAt] - block.left[at]) * this.phase;
      right[i] = block.right[at] + (next.right[nextAt] - block.right[at]) * this.phase;
      ++i;
      this.phase += this.step;
    }
    return i;
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const frames = left.length;
    this.skip();
    const wasPlaying = this.playing;
    if (!this.playing && this.queued > 0 && (this.queued >= this.startFrames || this.ending)) this.playing = true;
    let i = 0;
    if (this.playing && this.step !== 1) {
      i = this.resample(left, right);
      this.at = (currentFrame + i) * this.step;
      if (i < frames) {
        this.playing = false;
        if (!this.ending) ++this.dry;
      }
    } else if (this.playing) {
      while (i < frames && this.blocks.length) {
        const block = this.blocks[0];
        const n = Math.min(frames - i, block.left.length - this.offset);
        left.set(block.left.subarray(this.offset, this.offset + n), i);
        right.set(block.right.subarray(this.offset, this.offset + n), i);
        i += n;
        this.offset += n;
        this.queued -= n;
        this.played = block.frame + this.offset;
        if (this.offset === block.left.length) {
          this.blocks.shift();
          this.offset = 0;
        }
      }
      this.at = currentFrame + i;
      // Ran dry: silence until the queue has filled again.
      if (i < frames) {
        this.playing = false;
        if (!this.ending) ++this.dry;
      }
    }
    left.fill(0, i);
    if (right !== left) right.fill(0, i);
    this.sinceReport += frames;
    if (this.sinceReport >= ReportFrames || this.playing !== wasPlaying) this.report();
    return true;
  }
}

registerProcessor('velmora-music', VelmoraMusic);
