import { Component, type ReactNode } from 'react';

export interface RenderBoundaryProps {
  onError: (error: unknown) => void;
  children?: ReactNode;
}

/** Renders its children until one throws; then nothing, and tells onError once. */
export class RenderBoundary extends Component<RenderBoundaryProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    this.props.onError(error);
  }

  override render(): ReactNode {
    return this.state.failed ? null : this.props.children;
  }
}
