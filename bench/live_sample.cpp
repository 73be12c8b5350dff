// The work of one live sample of the Overview screen, called directly on this thread: the CPU
// fraction, the memory fraction and the network throughput, against this machine's own kernel
// figures. Google Benchmark prints the time per call; the program then checks that no process
// was started while it ran (every child that ends sends SIGCHLD) and prints that count.
//
//   live_sample [Google Benchmark flags]

#include "engine/sysinfo/QORSystemInfo.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<int> childrenEnded{0};

void countChild(int) {
    childrenEnded.fetch_add(1, std::memory_order_relaxed);
}

void BM_LiveSample(benchmark::State& state) {
    QORSystemInfo& info = QORSystemInfo::shared();
    for (auto _ : state) {
        double download = 0, upload = 0, activity = 0;
        const double cpu = info.currentCPUUsageFraction();
        const double memory = info.currentMemoryUsageFraction();
        info.sampleNetworkThroughputIntoDownload(&download, &upload, &activity, false);
        benchmark::DoNotOptimize(cpu);
        benchmark::DoNotOptimize(memory);
        benchmark::DoNotOptimize(download);
    }
}
BENCHMARK(BM_LiveSample);

void BM_CpuFraction(benchmark::State& state) {
    QORSystemInfo& info = QORSystemInfo::shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(info.currentCPUUsageFraction());
    }
}
BENCHMARK(BM_CpuFraction);

void BM_MemoryFraction(benchmark::State& state) {
    QORSystemInfo& info = QORSystemInfo::shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(info.currentMemoryUsageFraction());
    }
}
BENCHMARK(BM_MemoryFraction);

void BM_NetworkThroughput(benchmark::State& state) {
    QORSystemInfo& info = QORSystemInfo::shared();
    for (auto _ : state) {
        double download = 0;
        info.sampleNetworkThroughputIntoDownload(&download, nullptr, nullptr, false);
        benchmark::DoNotOptimize(download);
    }
}
BENCHMARK(BM_NetworkThroughput);

} // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = countChild;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, nullptr);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int children = childrenEnded.load();
    std::printf("processes started during the samples: %d\n", children);
    return children == 0 ? 0 : 1;
}
