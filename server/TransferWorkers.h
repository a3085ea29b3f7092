#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TransferThread;

/**
    The worker threads that run the process's transfers (see TransferThread).

    A transfer goes to the worker that finished last, or to a new worker when all are busy, so
    there are as many workers as transfers ever ran at the same time (a handful). Handing a
    transfer to a sleeping worker costs a wake-up, a small fraction of what starting a thread
    costs. The workers end with the process.
*/
class TransferWorkers
{
public:
    static TransferWorkers& getInstance();

    /** Ends every worker; a transfer still running is asked to stop first. */
    ~TransferWorkers();

    /** Hands the transfer to a worker. False when no worker could be started. */
    bool run (TransferThread& transfer);

    /** How many workers exist (for tests and benchmarks). */
    int getNumWorkers();

private:
    struct Worker;

    TransferWorkers();
    void workerLoop (Worker& worker);
    TransferThread* takeNextJob (Worker& worker);   // null when quitting

    std::mutex lock;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<Worker*> idle;   // the worker that finished last is at the back
    bool quitting = false;

    TransferWorkers (const TransferWorkers&) = delete;
    TransferWorkers& operator= (const TransferWorkers&) = delete;
};
