# Settings of the benchmark: payroll sizes (settlements) and the seed of the
# sample generator. Runs of both sizes show whether the cost grows linearly.
SIZES="1000 10000"
SEED=7
