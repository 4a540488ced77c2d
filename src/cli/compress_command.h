#pragma once

#include "base/translate.h"
#include "pool/engine_process.h"

namespace mqdz::cli {

inline constexpr const char* kCompressUsage =
    N_("用法: mqdz compress PATH... [-o DIR] [--quality N] [--png-quality N] [--gif-colors N]\n"
       "                          [--min-saving PCT] [--max-edge PX] [--keep-metadata]\n"
       "                          [--format keep|webp|avif] [--webp-quality N] [--avif-quality N]\n"
       "                          [--keep-folders] [--json]\n"
       "  -o DIR            保存目录，默认为当前目录下的 图片压缩-下载\n"
       "  --quality N       JPEG 质量 1-100，默认 70\n"
       "  --png-quality N   PNG 调色板的最高质量 0-100，默认 100\n"
       "  --gif-colors N    GIF 颜色数 2-256，默认 256\n"
       "  --min-saving PCT  结果比原图节省超过 PCT% (0-99) 才替换原图，默认 0\n"
       "  --max-edge PX     长边超过 PX (16-65535) 的 JPEG、PNG、GIF 缩小到 PX，默认 0 不缩小\n"
       "  --keep-metadata   JPEG 保留拍摄日期、相机等 EXIF 信息 (位置信息总会删除)\n"
       "  --format FMT      JPEG、PNG 的输出格式: keep 保持原格式 (默认)、webp 或 avif\n"
       "  --webp-quality N  WebP 质量 0-100，默认 75\n"
       "  --avif-quality N  AVIF 质量 0-100，默认 60\n"
       "  --keep-folders    保留文件在所给文件夹下的子目录结构\n"
       "  --json            在终端上也逐个文件输出 JSON 行\n");

// mqdz compress: every image among the files and folders through the engine pool, the results
// (or the source where the result does not save enough and was not scaled) written into DIR
// under free names, or below DIR in the folders they were found in with --keep-folders. On a
// terminal a progress line and a summary in words; otherwise, or with --json, one JSON line per
// file and a summary line on stdout. The pool starts its engines through `startEngine`.
int runCompressCommand(int argc, char** argv, const EngineProcess::Starter& startEngine);

}  // namespace mqdz::cli
