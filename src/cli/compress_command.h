#pragma once

namespace mqdz::cli {

inline constexpr const char* kCompressUsage =
    "用法: mqdz compress PATH... [-o DIR] [--quality N] [--png-quality N] [--gif-colors N]\n"
    "                          [--min-saving PCT] [--keep-folders]\n"
    "  -o DIR            保存目录，默认为当前目录下的 图片压缩-下载\n"
    "  --quality N       JPEG 质量 1-100，默认 70\n"
    "  --png-quality N   PNG 调色板的最高质量 0-100，默认 100\n"
    "  --gif-colors N    GIF 颜色数 2-256，默认 256\n"
    "  --min-saving PCT  结果比原图节省超过 PCT% (0-99) 才替换原图，默认 0\n"
    "  --keep-folders    保留文件在所给文件夹下的子目录结构\n";

// mqdz compress: every image among the files and folders through the engine pool, the results
// (or the source where the result does not save enough) written into DIR under free names, or
// below DIR in the folders they were found in with --keep-folders; one JSON line per file and a
// summary line on stdout.
int runCompressCommand(int argc, char** argv);

}  // namespace mqdz::cli
