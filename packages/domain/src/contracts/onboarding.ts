// The owner's first-run checklist.
import { z } from 'zod';
import { commandId, jsonObject } from './common.ts';

export const ONBOARDING_STEP_KEYS = ['identity', 'menu', 'tables', 'staff', 'device', 'launch'] as const;
export const OnboardingStepKeySchema = z.enum(ONBOARDING_STEP_KEYS);
export const OnboardingStepStatusSchema = z.enum(['pending', 'completed', 'skipped']);

export const UpdateOnboardingStepCommand = z.object({
  command_id: commandId,
  status: OnboardingStepStatusSchema,
  metadata: jsonObject().optional(),
});

export const OnboardingStepDto = z.object({
  step_key: OnboardingStepKeySchema,
  status: OnboardingStepStatusSchema,
  completed_at: z.string().nullable(),
  metadata: jsonObject(),
});

export const OnboardingStateDto = z.object({
  branch_id: z.string(),
  steps: z.array(OnboardingStepDto),
  all_done: z.boolean(),
});
