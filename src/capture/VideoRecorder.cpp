// The video recorder on libavformat, libavcodec, libswscale and libswresample.
// Pictures are enlarged with whole pixels, converted for the encoder and
// encoded one per frame; the sound goes through a FIFO into whole encoder
// frames. MP4 is written in fragments, so that a run cut short by a full disk
// or a crash still leaves a file that plays up to its last fragment.
#include "capture/VideoRecorder.h"

#ifdef VELMORA_HAVE_FFMPEG

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Os.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velmora {

namespace {

// x264's constant quality: low enough that slow palette gradients keep their steps.
constexpr const char* H264Crf = "17";
constexpr const char* H264Preset = "veryfast";
// A key frame every two seconds: seeking, and the fragments of an MP4.
constexpr int32_t KeyFrameSeconds = 2;
constexpr int64_t AacBitRate = 192000;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds the time from construction to destruction to a total.
class TStopwatch final {
 public:
  explicit TStopwatch(double& total) : Total(total), Start(std::chrono::steady_clock::now()) {}
  ~TStopwatch() { Total += SecondsSince(Start); }
  TStopwatch(const TStopwatch&) = delete;
  TStopwatch& operator=(const TStopwatch&) = delete;

 private:
  double& Total;
  std::chrono::steady_clock::time_point Start;
};

// FFmpeg's own log lines never reach standard error: every failure comes
// back as a return code and is reported in the program's words.
void SilentLog(void*, int, const char*, va_list) {}

// FFmpeg writes the container through our output file, so that a file name
// is only ever a file name ("pipe:1.mkv" and "take:1.mp4" are files too) and
// the file goes into place only when it is whole.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WriteToFile(void* opaque, const uint8_t* data, int bytes) {
#else
int WriteToFile(void* opaque, uint8_t* data, int bytes) {
#endif
  auto* out = static_cast<os::TOutputFile*>(opaque);
  return out->Write(data, size_t(bytes)) ? bytes : AVERROR(EIO);
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<os::TOutputFile*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return int64_t(out->Size());
    case SEEK_SET: break;
    case SEEK_CUR: offset += int64_t(out->Tell()); break;
    case SEEK_END: offset += int64_t(out->Size()); break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0 || !out->Seek(uint64_t(offset))) return AVERROR(EIO);
  return offset;
}

// Whether a container can hold a codec. Most muxers answer themselves; for
// those that cannot tell, only the pairs known to play are taken.
bool ContainerHolds(const AVOutputFormat* container, AVCodecID codec) {
  const int answer = avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL);
  if (answer >= 0) return answer == 1;
  const std::string name = container->name;
  return name == "mpegts" && (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_AAC);
}

bool Supports(const AVPixelFormat* list, AVPixelFormat format) {
  for (; list && *list != AV_PIX_FMT_NONE; ++list)
    if (*list == format) return true;
  return false;
}

// The first of the wanted sample formats the encoder takes, or its own first.
AVSampleFormat PickSampleFormat(const AVCodec* codec) {
  const AVSampleFormat* list = codec->sample_fmts;
  if (!list) return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = list; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16) return *f;
  return list[0];
}

// Nearest-neighbour enlargement by a whole factor: every source pixel becomes
// a scale x scale block.
void ScaleNearest(const TColor32* src, int32_t width, int32_t height, int32_t scale, uint8_t* dst,
                  int dstStride) {
  const size_t rowBytes = size_t(width) * size_t(scale) * sizeof(TColor32);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* first = dst + ptrdiff_t(y) * scale * dstStride;
    if (!src) {
      std::memset(first, 0, rowBytes);
    } else if (scale == 1) {
      std::memcpy(first, src + ptrdiff_t(y) * width, rowBytes);
    } else {
      const TColor32* in = src + ptrdiff_t(y) * width;
      TColor32* out = reinterpret_cast<TColor32*>(first);
      for (int32_t x = 0; x < width; ++x) {
        const TColor32 c = in[x];
        for (int32_t k = 0; k < scale; ++k) out[x * scale + k] = c;
      }
    }
    for (int32_t k = 1; k < scale; ++k) std::memcpy(first + ptrdiff_t(k) * dstStride, first, rowBytes);
  }
}

// BT.601 in limited range ("studio swing") from full-range RGB.
constexpr float Kr = 0.299f, Kb = 0.114f, Kg = 1.0f - Kr - Kb;
constexpr float YScale = 219.0f / 255.0f, CScale = 224.0f / 255.0f;
constexpr float YR = YScale * Kr, YG = YScale * Kg, YB = YScale * Kb;
constexpr float UR = -CScale * Kr / (2 * (1 - Kb)), UG = -CScale * Kg / (2 * (1 - Kb)), UB = CScale * 0.5f;
constexpr float VR = CScale * 0.5f, VG = -CScale * Kg / (2 * (1 - Kr)), VB = -CScale * Kb / (2 * (1 - Kr));
// The offsets plus one half: every result is positive, so truncation rounds it.
constexpr float YOffset = 16.5f, COffset = 128.5f;

void RgbRowToYuv(const TColor32* __restrict in, int32_t width, uint8_t* __restrict y, uint8_t* __restrict u,
                 uint8_t* __restrict v) {
  for (int32_t x = 0; x < width; ++x) {
    const float r = float(int32_t((in[x] >> 16) & 0xFF)), g = float(int32_t((in[x] >> 8) & 0xFF)),
                b = float(int32_t(in[x] & 0xFF));
    y[x] = uint8_t(int32_t(YR * r + YG * g + YB * b + YOffset));
    u[x] = uint8_t(int32_t(UR * r + UG * g + UB * b + COffset));
    v[x] = uint8_t(int32_t(VR * r + VG * g + VB * b + COffset));
  }
}

// Every sample `factor` times in a row.
void Replicate(const uint8_t* __restrict in, int32_t width, int32_t factor, uint8_t* __restrict out) {
  if (factor == 1) {
    std::memcpy(out, in, size_t(width));
  } else if (factor == 2) {
    for (int32_t x = 0; x < width; ++x) out[2 * x] = out[2 * x + 1] = in[x];
  } else {
    for (int32_t x = 0; x < width; ++x) std::memset(out + ptrdiff_t(x) * factor, in[x], size_t(factor));
  }
}

// Enlargement by an even factor straight into 4:2:0: every source pixel
// becomes a block of identical luma and whole chroma samples, so the colour
// is exact and each pixel is converted once.
void ScaleTo420(const TColor32* src, int32_t width, int32_t height, int32_t scale, AVFrame* out,
                std::vector<uint8_t>& row) {
  const int32_t half = scale / 2;
  row.resize(size_t(width) * 3);
  uint8_t* y = row.data();
  uint8_t* u = y + width;
  uint8_t* v = u + width;
  for (int32_t line = 0; line < height; ++line) {
    if (src) {
      RgbRowToYuv(src + ptrdiff_t(line) * width, width, y, u, v);
    } else {
      std::memset(y, 16, size_t(width));
      std::memset(u, 128, size_t(width) * 2);
    }
    uint8_t* luma = out->data[0] + ptrdiff_t(line) * scale * out->linesize[0];
    uint8_t* cb = out->data[1] + ptrdiff_t(line) * half * out->linesize[1];
    uint8_t* cr = out->data[2] + ptrdiff_t(line) * half * out->linesize[2];
    Replicate(y, width, scale, luma);
    Replicate(u, width, half, cb);
    Replicate(v, width, half, cr);
    // The block's further rows are copies of its first.
    for (int32_t k = 1; k < scale; ++k) std::memcpy(luma + ptrdiff_t(k) * out->linesize[0], luma, size_t(width) * scale);
    for (int32_t k = 1; k < half; ++k) {
      std::memcpy(cb + ptrdiff_t(k) * out->linesize[1], cb, size_t(width) * half);
      std::memcpy(cr + ptrdiff_t(k) * out->linesize[2], cr, size_t(width) * half);
    }
  }
}

}  // namespace

struct TVideoRecorder::TContext {
  explicit TContext(std::string& error) : Error(error) {}
  ~TContext() { Release(); }
  TContext(const TContext&) = delete;
  TContext& operator=(const TContext&) = delete;

  bool Fail(const std::string& reason) {
    if (Error.empty()) Error = reason;
    return false;
  }

  bool Open(const TVideoSettings& settings);
  bool OpenVideo(const char* encoderName, const char* codecName);
  bool OpenAudio(const char* encoderName, const char* codecName);
  bool WriteFrame(const TColor32* pixels);
  bool WriteAudio(const int16_t* stereo, size_t frames);
  bool EncodeAudioFrames(bool last);
  bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, double& encoderTime);
  bool CheckFile();
  bool Close();
  void Release();

  std::string& Error;
  TVideoSettings Settings;
  int32_t OutWidth = 0, OutHeight = 0;
  AVFormatContext* Format = nullptr;
  os::TOutputFile Out;
  AVIOContext* Io = nullptr;
  AVCodecContext* Video = nullptr;
  AVCodecContext* Audio = nullptr;
  AVStream* VideoStream = nullptr;
  AVStream* AudioStream = nullptr;
  AVFrame* Picture = nullptr;  // in the encoder's pixel format
  AVFrame* Scaled = nullptr;   // the enlarged RGB picture, when it goes through Sws
  SwsContext* Sws = nullptr;
  bool Direct420 = false;      // even scale into 4:2:0: converted here, without Sws
  std::vector<uint8_t> Row;
  SwrContext* Swr = nullptr;
  AVAudioFifo* Fifo = nullptr;
  AVFrame* Sound = nullptr;
  AVPacket* Packet = nullptr;
  uint8_t** Converted = nullptr;  // sound in the encoder's sample format
  int ConvertedCapacity = 0;
  int AudioFrameSize = 0;
  bool HeaderWritten = false;
  bool Kept = false;  // Close left the file at its path
  uint64_t FramesIn = 0;
  uint64_t SamplesIn = 0;
  int64_t SamplesOut = 0;
  TRecorderTimes Times;
  std::string Description;
};

bool TVideoRecorder::TContext::Open(const TVideoSettings& settings) {
  Settings = settings;
  if (settings.Width <= 0 || settings.Height <= 0 || settings.Scale < 1 || settings.Scale > 8 ||
      settings.FrameRate <= 0 || settings.SampleRate <= 0)
    return Fail("the picture size, scale, frame rate or sample rate is out of range");
  OutWidth = settings.Width * settings.Scale;
  OutHeight = settings.Height * settings.Scale;

  av_log_set_level(AV_LOG_QUIET);
  av_log_set_callback(SilentLog);
  const AVOutputFormat* container = av_guess_format(nullptr, settings.Path.c_str(), nullptr);
  if (!container) return Fail("unknown container: name the file with an extension such as .mp4 or .mkv");
  // A muxer that writes files of its own (a numbered picture series) would take the name as a pattern.
  if (container->flags & AVFMT_NOFILE)
    return Fail(std::string("the ") + container->name + " format is no video container: record to .mp4 or .mkv");
  int ret = avformat_alloc_output_context2(&Format, container, nullptr, nullptr);
  if (ret < 0 || !Format) return Fail("cannot set up the " + std::string(container->name) + " container");

  const bool opened = settings.Lossless ? OpenVideo("ffv1", "FFV1") && OpenAudio("flac", "FLAC")
                                        : OpenVideo("libx264", "H.264") && OpenAudio("aac", "AAC");
  if (!opened) return false;

  Packet = av_packet_alloc();
  if (!Packet) return Fail("out of memory");
  av_dict_set(&Format->metadata, "title", "Velmora", 0);

  if (!Out.Open(settings.Path)) return Fail("cannot create the file: " + Out.Error());
  constexpr int IoBufferBytes = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferBytes));
  if (buffer) Io = avio_alloc_context(buffer, IoBufferBytes, 1, &Out, nullptr, WriteToFile,
                                      Out.Seekable() ? SeekInFile : nullptr);
  if (!Io) {
    av_free(buffer);
    return Fail("out of memory");
  }
  Io->seekable = Out.Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  Format->pb = Io;
  Format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // MP4 in fragments, each starting at a key frame. The header waits for the
  // first fragment, so that its edit lists know the encoders' start delays
  // (B-frames, AAC priming) and picture and sound start together.
  AVDictionary* options = nullptr;
  const AVClass* muxerClass = Format->oformat->priv_class;
  if (muxerClass && av_opt_find(&muxerClass, "movflags", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
  ret = avformat_write_header(Format, &options);
  av_dict_free(&options);
  if (ret < 0) return Fail("cannot write the container's header: " + AvError(ret));
  HeaderWritten = true;
  // A device that takes no data (a full disk) shows here rather than mid-show.
  if (Format->pb) avio_flush(Format->pb);
  if (!CheckFile()) return false;

  Description = settings.Lossless ? "FFV1 and FLAC" : "H.264 (crf " + std::string(H264Crf) + ") and AAC";
  Description += std::string(" in ") + Format->oformat->name + ", " + std::to_string(OutWidth) + " x " +
                 std::to_string(OutHeight) + " at " + std::to_string(settings.FrameRate) + " frames per second";
  return true;
}

bool TVideoRecorder::TContext::OpenVideo(const char* encoderName, const char* codecName) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) return Fail(std::string("this FFmpeg has no ") + encoderName + " encoder");
  if (!ContainerHolds(Format->oformat, codec->id))
    return Fail(std::string("the ") + Format->oformat->name + " container cannot hold " + codecName + " video" +
                (Settings.Lossless ? " (record lossless video to .mkv)" : ""));

  VideoStream = avformat_new_stream(Format, nullptr);
  Video = avcodec_alloc_context3(codec);
  if (!VideoStream || !Video) return Fail("out of memory");
  Video->width = OutWidth;
  Video->height = OutHeight;
  Video->time_base = AVRational{1, Settings.FrameRate};
  Video->framerate = AVRational{Settings.FrameRate, 1};
  Video->sample_aspect_ratio = AVRational{1, 1};
  Video->thread_count = 0;  // as many as the machine has
  Video->color_primaries = AVCOL_PRI_BT709;
  Video->color_trc = AVCOL_TRC_IEC61966_2_1;  // the show's colours are sRGB
  if (Settings.Lossless) {
    // FFV1 stores the RGB itself, so every frame decodes to the exact pixels.
    if (!Supports(codec->pix_fmts, AV_PIX_FMT_0RGB32))
      return Fail(std::string("the ") + encoderName + " encoder does not take RGB pictures");
    Video->pix_fmt = AV_PIX_FMT_0RGB32;
    Video->colorspace = AVCOL_SPC_RGB;
    Video->gop_size = 1;
    av_opt_set_int(Video->priv_data, "slicecrc", 1, 0);
    Video->level = 3;  // slices that encode in parallel, with checksums
  } else {
    if (OutWidth % 2 != 0 || OutHeight % 2 != 0)
      return Fail("H.264 in 4:2:0 needs an even width and height; choose an even --scale");
    Video->pix_fmt = AV_PIX_FMT_YUV420P;
    // The BT.601 matrix, which players also assume for untagged video of this size.
    Video->colorspace = AVCOL_SPC_SMPTE170M;
    Video->color_range = AVCOL_RANGE_MPEG;
    Video->gop_size = Settings.FrameRate * KeyFrameSeconds;
    av_opt_set(Video->priv_data, "preset", H264Preset, 0);
    av_opt_set(Video->priv_data, "crf", H264Crf, 0);
  }
  if (Format->oformat->flags & AVFMT_GLOBALHEADER) Video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int ret = avcodec_open2(Video, codec, nullptr);
  if (ret < 0) return Fail(std::string("cannot start the ") + encoderName + " encoder: " + AvError(ret));
  ret = avcodec_parameters_from_context(VideoStream->codecpar, Video);
  if (ret < 0) return Fail("cannot describe the video stream: " + AvError(ret));
  VideoStream->time_base = Video->time_base;
  VideoStream->avg_frame_rate = Video->framerate;
  VideoStream->r_frame_rate = Video->framerate;

  Picture = av_frame_alloc();
  if (!Picture) return Fail("out of memory");
  Picture->format = Video->pix_fmt;
  Picture->width = OutWidth;
  Picture->height = OutHeight;
  if (av_frame_get_buffer(Picture, 0) < 0) return Fail("out of memory");
  Direct420 = Video->pix_fmt == AV_PIX_FMT_YUV420P && Settings.Scale % 2 == 0;
  if (Video->pix_fmt != AV_PIX_FMT_0RGB32 && !Direct420) {
    Scaled = av_frame_alloc();
    if (!Scaled) return Fail("out of memory");
    Scaled->format = AV_PIX_FMT_0RGB32;
    Scaled->width = OutWidth;
    Scaled->height = OutHeight;
    if (av_frame_get_buffer(Scaled, 0) < 0) return Fail("out of memory");
    Sws = sws_getContext(OutWidth, OutHeight, AV_PIX_FMT_0RGB32, OutWidth, OutHeight, Video->pix_fmt,
                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!Sws) return Fail("cannot set up the colour conversion");
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(Sws, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  }
  return true;
}

bool TVideoRecorder::TContext::OpenAudio(const char* encoderName, const char* codecName) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) return Fail(std::string("this FFmpeg has no ") + encoderName + " encoder");
  if (!ContainerHolds(Format->oformat, codec->id))
    return Fail(std::string("the ") + Format->oformat->name + " container cannot hold " + codecName + " sound");

  AudioStream = avformat_new_stream(Format, nullptr);
  Audio = avcodec_alloc_context3(codec);
  if (!AudioStream || !Audio) return Fail("out of memory");
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&Audio->ch_layout, &stereo);
  Audio->sample_rate = Settings.SampleRate;
  Audio->sample_fmt = PickSampleFormat(codec);
  Audio->time_base = AVRational{1, Settings.SampleRate};
  if (!Settings.Lossless) Audio->bit_rate = AacBitRate;
  if (Format->oformat->flags & AVFMT_GLOBALHEADER) Audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int ret = avcodec_open2(Audio, codec, nullptr);
  if (ret < 0) return Fail(std::string("cannot start the ") + encoderName + " encoder: " + AvError(ret));
  ret = avcodec_parameters_from_context(AudioStream->codecpar, Audio);
  if (ret < 0) return Fail("cannot describe the audio stream: " + AvError(ret));
  AudioStream->time_base = Audio->time_base;

  const bool anySize = Audio->frame_size <= 0 || (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  AudioFrameSize = anySize ? 1024 : Audio->frame_size;
  ret = swr_alloc_set_opts2(&Swr, &Audio->ch_layout, Audio->sample_fmt, Audio->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, Settings.SampleRate, 0, nullptr);
  if (ret < 0 || swr_init(Swr) < 0) return Fail("cannot set up the sound conversion");
  Fifo = av_audio_fifo_alloc(Audio->sample_fmt, 2, AudioFrameSize * 2);
  Sound = av_frame_alloc();
  if (!Fifo || !Sound) return Fail("out of memory");
  Sound->format = Audio->sample_fmt;
  Sound->sample_rate = Audio->sample_rate;
  Sound->nb_samples = AudioFrameSize;
  av_channel_layout_copy(&Sound->ch_layout, &Audio->ch_layout);
  if (av_frame_get_buffer(Sound, 0) < 0) return Fail("out of memory");
  return true;
}

bool TVideoRecorder::TContext::CheckFile() {
  if (Out.Failed()) return Fail("writing the file failed: " + Out.Error());
  if (Format && Format->pb && Format->pb->error < 0)
    return Fail("writing the file failed: " + AvError(Format->pb->error));
  return true;
}

bool TVideoRecorder::TContext::Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame,
                                      double& encoderTime) {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int ret = avcodec_send_frame(codec, frame);
  if (ret < 0 && ret != AVERROR_EOF) {
    encoderTime += SecondsSince(start);
    return Fail(std::string("the ") + codec->codec->name + " encoder failed: " + AvError(ret));
  }
  for (;;) {
    ret = avcodec_receive_packet(codec, Packet);
    encoderTime += SecondsSince(start);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) return Fail(std::string("the ") + codec->codec->name + " encoder failed: " + AvError(ret));
    av_packet_rescale_ts(Packet, codec->time_base, stream->time_base);
    Packet->stream_index = stream->index;
    {
      TStopwatch mux(Times.Muxing);
      ret = av_interleaved_write_frame(Format, Packet);
    }
    if (ret < 0) {
      CheckFile();
      return Fail("writing the file failed: " + AvError(ret));
    }
    start = std::chrono::steady_clock::now();
  }
  return CheckFile();
}

bool TVideoRecorder::TContext::WriteFrame(const TColor32* pixels) {
  if (Direct420) {
    TStopwatch conversion(Times.Conversion);
    if (av_frame_make_writable(Picture) < 0) return Fail("out of memory");
    ScaleTo420(pixels, Settings.Width, Settings.Height, Settings.Scale, Picture, Row);
  } else {
    TStopwatch scaling(Times.Scaling);
    AVFrame* target = Scaled ? Scaled : Picture;
    if (av_frame_make_writable(target) < 0) return Fail("out of memory");
    ScaleNearest(pixels, Settings.Width, Settings.Height, Settings.Scale, target->data[0], target->linesize[0]);
  }
  if (Sws) {
    TStopwatch conversion(Times.Conversion);
    if (av_frame_make_writable(Picture) < 0) return Fail("out of memory");
    sws_scale(Sws, Scaled->data, Scaled->linesize, 0, OutHeight, Picture->data, Picture->linesize);
  }
  Picture->pts = int64_t(FramesIn++);
  return Encode(Video, VideoStream, Picture, Times.VideoEncoder);
}

bool TVideoRecorder::TContext::WriteAudio(const int16_t* stereo, size_t frames) {
  // Everything here counts as the audio encoder's, except the muxing inside.
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  const double muxingBefore = Times.Muxing;
  bool ok = true;
  while (ok && frames > 0) {
    const int count = int(std::min<size_t>(frames, 1 << 16));
    if (count > ConvertedCapacity) {
      if (Converted) av_freep(&Converted[0]);
      av_freep(&Converted);
      ConvertedCapacity = 0;
      if (av_samples_alloc_array_and_samples(&Converted, nullptr, 2, count, Audio->sample_fmt, 0) < 0)
        return Fail("out of memory");
      ConvertedCapacity = count;
    }
    // Same rate in and out: the conversion keeps no samples back.
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(stereo)};
    const int converted = swr_convert(Swr, Converted, count, in, count);
    if (converted < 0) return Fail("the sound conversion failed: " + AvError(converted));
    if (av_audio_fifo_write(Fifo, reinterpret_cast<void**>(Converted), converted) < converted)
      return Fail("out of memory");
    SamplesIn += uint64_t(count);
    stereo += size_t(count) * 2;
    frames -= size_t(count);
    ok = EncodeAudioFrames(false);
  }
  Times.AudioEncoder += SecondsSince(start) - (Times.Muxing - muxingBefore);
  return ok;
}

// Hands the FIFO's sound to the encoder in whole encoder frames; with `last`,
// also what remains (a short final frame, or one padded with silence).
bool TVideoRecorder::TContext::EncodeAudioFrames(bool last) {
  double unused = 0;
  while (av_audio_fifo_size(Fifo) >= AudioFrameSize || (last && av_audio_fifo_size(Fifo) > 0)) {
    if (av_frame_make_writable(Sound) < 0) return Fail("out of memory");
    const int available = std::min(av_audio_fifo_size(Fifo), AudioFrameSize);
    const bool shortFrameAllowed =
        Audio->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    Sound->nb_samples = shortFrameAllowed ? available : AudioFrameSize;
    if (available < Sound->nb_samples)
      av_samples_set_silence(Sound->data, available, Sound->nb_samples - available, 2, Audio->sample_fmt);
    if (av_audio_fifo_read(Fifo, reinterpret_cast<void**>(Sound->data), available) < available)
      return Fail("the sound buffer failed");
    Sound->pts = SamplesOut;
    SamplesOut += Sound->nb_samples;
    if (!Encode(Audio, AudioStream, Sound, unused)) return false;
  }
  return true;
}

bool TVideoRecorder::TContext::Close() {
  if (HeaderWritten) {
    // Drain everything, also after a failure: what reaches the file still plays.
    double unused = 0;
    EncodeAudioFrames(true);
    Encode(Video, VideoStream, nullptr, Times.VideoEncoder);
    Encode(Audio, AudioStream, nullptr, unused);
    const int ret = av_write_trailer(Format);
    // A write that failed on the way is the reason, rather than FFmpeg's EIO for it.
    if (ret < 0 && CheckFile()) Fail("cannot finish the file: " + AvError(ret));
    HeaderWritten = false;
  }
  if (Io) {
    avio_flush(Io);
    CheckFile();
  }
  if (Out.IsOpen()) {
    // A recording cut short stays, playable up to where it was cut; one
    // without a single frame says nothing and is not left behind.
    if (FramesIn == 0) {
      Out.Discard();
    } else if (!Out.Commit(true)) {
      Fail("writing the file failed: " + Out.Error());
    }
    Kept = Out.InPlace();
  }
  Release();
  return Error.empty();
}

void TVideoRecorder::TContext::Release() {
  if (Io) av_freep(&Io->buffer);
  avio_context_free(&Io);
  if (Format) Format->pb = nullptr;
  Out.Discard();
  avformat_free_context(Format);
  Format = nullptr;
  avcodec_free_context(&Video);
  avcodec_free_context(&Audio);
  av_frame_free(&Picture);
  av_frame_free(&Scaled);
  av_frame_free(&Sound);
  av_packet_free(&Packet);
  sws_freeContext(Sws);
  Sws = nullptr;
  swr_free(&Swr);
  if (Fifo) av_audio_fifo_free(Fifo);
  Fifo = nullptr;
  if (Converted) av_freep(&Converted[0]);
  av_freep(&Converted);
  ConvertedCapacity = 0;
}

TVideoRecorder::TVideoRecorder() = default;

TVideoRecorder::~TVideoRecorder() { Close(); }

bool TVideoRecorder::Available() { return true; }

bool TVideoRecorder::Open(const TVideoSettings& settings) {
  Close();
  FError.clear();
  FTimes = {};
  FFrames = FSamples = 0;
  FKept = false;
  C = std::make_unique<TContext>(FError);
  if (C->Open(settings)) return true;
  // Nothing was put in place: what stood at the path stays as it was.
  C->Release();
  C.reset();
  return false;
}

bool TVideoRecorder::WriteFrame(const TColor32* pixels) {
  if (!C || Failed()) return false;
  return C->WriteFrame(pixels);
}

bool TVideoRecorder::WriteAudio(const int16_t* stereo, size_t frames) {
  if (!C || Failed()) return false;
  return C->WriteAudio(stereo, frames);
}

bool TVideoRecorder::Close() {
  if (!C) return !Failed();
  const bool ok = C->Close();
  FTimes = C->Times;
  FFrames = C->FramesIn;
  FSamples = C->SamplesIn;
  FKept = C->Kept;
  C.reset();
  return ok;
}

bool TVideoRecorder::IsOpen() const { return bool(C); }
uint64_t TVideoRecorder::VideoFrames() const { return C ? C->FramesIn : FFrames; }
uint64_t TVideoRecorder::AudioFrames() const { return C ? C->SamplesIn : FSamples; }
const TRecorderTimes& TVideoRecorder::Times() const { return C ? C->Times : FTimes; }
std::string TVideoRecorder::Description() const { return C ? C->Description : std::string(); }

}  // namespace velmora

#else  // no FFmpeg: the recorder only says so

namespace velmora {

struct TVideoRecorder::TContext {};

TVideoRecorder::TVideoRecorder() = default;
TVideoRecorder::~TVideoRecorder() = default;
bool TVideoRecorder::Available() { return false; }
bool TVideoRecorder::Open(const TVideoSettings&) {
  FError = "this build has no video recording (it was built without FFmpeg)";
  return false;
}
bool TVideoRecorder::WriteFrame(const TColor32*) { return false; }
bool TVideoRecorder::WriteAudio(const int16_t*, size_t) { return false; }
bool TVideoRecorder::Close() { return !Failed(); }
bool TVideoRecorder::IsOpen() const { return false; }
uint64_t TVideoRecorder::VideoFrames() const { return 0; }
uint64_t TVideoRecorder::AudioFrames() const { return 0; }
const TRecorderTimes& TVideoRecorder::Times() const { return FTimes; }
std::string TVideoRecorder::Description() const { return {}; }

}  // namespace velmora

#endif
